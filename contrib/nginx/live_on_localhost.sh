#!/usr/bin/env bash
# Runs nginx with its push module in front of Vantelo's live page on 127.0.0.1, with the
# configuration of vantelo-live.conf, as its own process in a folder of its own (the system's
# nginx is not touched), until it is stopped (Ctrl+C or SIGTERM).
#
#   contrib/nginx/live_on_localhost.sh VANTELO_PORT [VIEWER_PORT [PUBLISH_PORT [FOLDER]]]
#
# Defaults: viewers on 8090, Vantelo publishes to 8089, the folder a new temporary one.
# Needs nginx and libnginx-mod-nchan (sudo apt install nginx-light libnginx-mod-nchan); run as
# root, nginx's workers run as www-data, who must be able to reach FOLDER.
# Then set in Vantelo's vantelo.ini
#     LivePublishURL=http://127.0.0.1:PUBLISH_PORT/vantelo-publish
# restart Vantelo and open http://127.0.0.1:VIEWER_PORT/live.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vantelo_port=${1:?usage: $0 VANTELO_PORT [VIEWER_PORT [PUBLISH_PORT [FOLDER]]]}
viewer_port=${2:-8090}
publish_port=${3:-8089}
folder=${4:-$(mktemp -d)}
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
module=/usr/lib/nginx/modules/ngx_nchan_module.so
[ -x "$nginx_bin" ] || { echo "nginx is not installed (sudo apt install nginx-light)" >&2; exit 1; }
[ -f "$module" ] || { echo "nginx's push module is not installed (sudo apt install libnginx-mod-nchan)" >&2; exit 1; }

mkdir -p "$folder/cache" "$folder/temp"
# Started by root, nginx's workers run as an unprivileged user, who must reach the cache.
user_line=""
if [ "$(id -u)" -eq 0 ]; then
    user_line="user www-data;"
    id www-data >/dev/null 2>&1 || user_line="user nobody nogroup;"
    chmod 755 "$folder"
    chown -R "$(echo "$user_line" | awk '{print $2}' | tr -d ';')" "$folder/cache" "$folder/temp"
fi
files=$(ulimit -Hn)
connections=$(( files > 32868 ? 32768 : files - 100 ))
# The shipped file with this machine's ports and folders: the same locations, on 127.0.0.1.
sed -e "s|/var/cache/nginx/vantelo-live|$folder/cache|" \
    -e "s|server 127.0.0.1:8080;|server 127.0.0.1:$vantelo_port;|" \
    -e "s|listen 127.0.0.1:8089;|listen 127.0.0.1:$publish_port;|" \
    -e "s|listen 80;|listen 127.0.0.1:$viewer_port backlog=4096;|" \
    -e "/listen \[::\]:80;/d" \
    "$here/vantelo-live.conf" > "$folder/vantelo-live.conf"
cat > "$folder/nginx.conf" <<CONF
load_module $module;
$user_line
worker_processes ${NGINX_WORKERS:-1};
worker_rlimit_nofile $files;
daemon off;
pid $folder/nginx.pid;
error_log $folder/error.log warn;
events { worker_connections $connections; }
http {
    types { text/html htm html; image/jpeg jpg jpeg; }
    access_log ${NGINX_ACCESS_LOG:-off};
    client_body_temp_path $folder/temp/body;
    proxy_temp_path $folder/temp/proxy;
    fastcgi_temp_path $folder/temp/fastcgi;
    uwsgi_temp_path $folder/temp/uwsgi;
    scgi_temp_path $folder/temp/scgi;
    include $folder/vantelo-live.conf;
}
CONF
"$nginx_bin" -t -q -p "$folder" -e "$folder/error.log" -c "$folder/nginx.conf"
echo "viewers: http://127.0.0.1:$viewer_port/live  LivePublishURL=http://127.0.0.1:$publish_port/vantelo-publish"
exec "$nginx_bin" -p "$folder" -e "$folder/error.log" -c "$folder/nginx.conf"
