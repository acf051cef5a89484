#pragma once
// Windows INI files ("private profiles"), read and written the way the
// Windows profile functions do it:
// - "[name]" starts a section; "key=value" lines belong to the section above.
// - Section and key names compare ignoring the case of ASCII letters (GBK
//   characters compare exactly); white space around names and values is
//   trimmed; one pair of enclosing double or single quotes is removed from a
//   value when it is read.
// - Lines whose first non-blank character is ';' are comments. A line without
//   '=' inside a section is listed as a key but reads as missing.
// - When a section or key occurs twice, the first one counts.
// - Bytes are passed through unchanged (GBK text stays GBK); LF and CR LF
//   line ends are both read.
// - A write changes only the line concerned: comments, blank lines, order and
//   every other line stay byte for byte. A new key goes after the last
//   non-blank line of its section; a new section goes at the end of the file.
//   New lines end in CR LF. A write creates a missing file (not its folder)
//   and replaces the file atomically. Names or values holding CR or LF are
//   refused, since they would change the file's structure; so are names
//   that would not read back as written (a section name holding ']', a key
//   name holding '=' or starting with ';', a key line that reads as a header).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiv {

// A parsed INI document. Reads never touch the disk; Load/Save do.
class PrivateProfile {
  public:
    PrivateProfile() = default;
    static PrivateProfile Parse(std::string_view text);
    std::string Serialize() const;

    // Loads path; a missing file gives an empty document and true. False
    // (with *error) only when the file exists but cannot be read.
    static bool Load(const std::string& path, PrivateProfile& out, std::string* error = nullptr);
    // Writes the document atomically.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    // The value as read (trimmed, one pair of enclosing quotes removed);
    // nothing when the section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const; // also a key without '='
    std::vector<std::string> Sections() const;                         // file order
    std::vector<std::string> Keys(std::string_view section) const;     // file order
    // Every key of the section with its value as Get reads it (a key
    // without '=' gives an empty value).
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

    // Set writes "key=value" (value as given); false when a name or the value
    // holds CR or LF, or the line would not read back as that key. Delete* give false when there was nothing
    // to delete.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    // Every section with its lines (the lines before the first stay), in one
    // pass; false when there was none.
    bool DeleteAllSections();

  private:
    struct Line {
        std::string text; // without its line end
        std::string eol;  // "\r\n", "\n" or "" (last line)
    };
    struct Key {
        std::string name;  // trimmed, as spelled in the file
        std::string value; // trimmed, quotes kept
        bool hasValue = false;
        std::size_t line = 0;
    };
    struct Section {
        std::string name;
        std::size_t header = 0; // line of "[name]"
        std::size_t end = 0;    // first line after the section
        std::vector<Key> keys;
        std::unordered_map<std::string, std::size_t> keyIndex; // folded name -> first key
    };
    void Reindex();
    static void AppendKey(Section& s, std::string name, std::string_view value, std::size_t line);
    const Section* FindSection(std::string_view name) const;
    const Key* FindKey(const Section& s, std::string_view name) const;

    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_; // folded name -> first section
};

// File-level functions in the manner of the Windows profile calls. Reads go
// through a cache of parsed files that is checked against the file's
// identity, size and modification time on every call, so a file read key by
// key is parsed once; writes through these functions are serialised within
// the process and update the cache.

// The value, or def (with trailing blanks removed) when the file, section or
// key is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::string& file);
// The value read as a decimal integer (optional sign, leading blanks; digits
// up to the first non-digit; no digits gives 0); def when the key is missing
// or its value empty. Negative values wrap as in the Windows call.
unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int def,
                              const std::string& file);
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);
std::vector<std::string> GetPrivateProfileKeyNames(std::string_view section, const std::string& file);
std::vector<std::pair<std::string, std::string>> GetPrivateProfileSection(std::string_view section,
                                                                          const std::string& file);
std::optional<std::string> ReadPrivateProfileValue(std::string_view section, std::string_view key,
                                                   const std::string& file);

// Writes, each one read-modify-write of the whole file, atomic. False (with
// *error) when the file cannot be read or written or the text is refused.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file, std::string* error = nullptr);
// Deleting from a missing file, section or key succeeds and changes nothing.
bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::string& file,
                             std::string* error = nullptr);
bool DeletePrivateProfileSection(std::string_view section, const std::string& file,
                                 std::string* error = nullptr);
// Applies several changes in one read-modify-write. edit returns false to
// leave the file unchanged.
bool EditPrivateProfile(const std::string& file, const std::function<bool(PrivateProfile&)>& edit,
                        std::string* error = nullptr);

// The cached parse of file (an empty document when it is missing or cannot
// be read). The document is shared and must not be changed.
std::shared_ptr<const PrivateProfile> LoadPrivateProfileCached(const std::string& file);

} // namespace kiv
