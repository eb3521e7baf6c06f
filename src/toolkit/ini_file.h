#pragma once

// Access to a Windows-style INI file, made for one path and holding nothing else: every read
// and every write opens the file anew, so an edit made by hand between two uses is seen by
// the next one and a write replaces only the key it names.
//
// The rules, chosen to match what the Windows profile functions do:
// - Section and key names match without regard to letter case (Qt's case-insensitive
//   comparison; the program's own names are plain ASCII).
// - A value is the text after the first "=", without the spaces and tabs around it, cut to its
//   first 2047 characters. "Key=" reads as an empty text, not the default.
// - The first section of a name and the first key of a name in it count; later duplicates are
//   ignored on reading and left untouched on writing. Lines that are not a section header, a
//   key or a ";"/"#" comment are ignored on reading.
// - Writing a key that exists rewrites its line as "Key=value" with the key's name as the
//   caller spells it, in place. A new key goes right after the last line of its section that
//   is neither blank nor a comment, so blank lines and comments in front of the next section
//   stay with that section. A new section goes at the end of the file, after one blank line
//   when the file has text before it. Every other line keeps its bytes.
// - Lines may end in CRLF or LF; added lines take the line end of the file's first line (CRLF
//   in a new file). Line breaks inside a written value become spaces, since they would
//   otherwise start lines of their own.
// - Text is written as UTF-8. A name or value that is not valid UTF-8 (a file saved by hand in
//   a legacy code page) is read as Latin-1, so it still reads as something sensible.
// - Reading never fails: a missing, unreadable or unusable file (a folder, a device, one larger
//   than 16 MiB) gives the defaults. A write that cannot be done whole, including over such an
//   unusable file, raises WriteError and leaves the file as it was.

#include <QString>

#include <cstdint>
#include <optional>

namespace vantelo {

class TIniFile final {
public:
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return m_fileName; }

    int32_t ReadInteger(const QString &section, const QString &key, int32_t def) const;
    // The same, without a default: nothing when the key is absent or holds no integer.
    std::optional<int32_t> ReadStoredInteger(const QString &section, const QString &key) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Whether the section holds the key, whatever its value ("Key=" too).
    bool ValueExists(const QString &section, const QString &key) const;

    // Each write replaces the file in one step (temporary file, flush, rename), so a failure
    // or a crash leaves either the old or the new file, never a torn one. All raise WriteError.
    void WriteInteger(const QString &section, const QString &key, int32_t value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_fileName;
};

} // namespace vantelo
