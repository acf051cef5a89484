#pragma once
// The registry: values under key paths such as "Software\Kivora\Layout",
// kept in an INI file ($XDG_CONFIG_HOME/kivora/registry.ini by default).
//
// A key path is a section (sub-keys are separate sections whose names carry
// the whole path); a value is a line "name=<type>:<data>":
//   sz:<text>      a string (GBK bytes as given)
//   hexsz:<hex>    a string holding CR, LF, other control bytes or trailing
//                  blanks, which the INI form cannot keep as text
//   dword:<8 hex digits>
//   hex:<bytes as two hex digits each, separated by ','>
// The unnamed (default) value of a key is stored under the name "@".
// Key paths and value names compare ignoring ASCII case, as the Windows
// registry does; leading, trailing and doubled '\' in a key path are ignored.
// Every change is one atomic rewrite of the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// The program's own key: everything it keeps in the registry is below it.
inline constexpr const char* kProgramKey = "Software\\Tarvos\\Kivora";

class Registry {
  public:
    enum class Type { String, Dword, Binary };
    struct Value {
        std::string name;
        Type type = Type::String;
        std::string data; // the string, the 4 bytes of the DWORD (little-endian), or the binary bytes
    };

    // The store at path; the default store is at DefaultPath().
    explicit Registry(std::string path);
    Registry();
    static std::string DefaultPath();
    const std::string& path() const { return path_; }

    // Reads give nothing when the key or value is missing or has another type.
    std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
    std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name) const;
    std::optional<std::string> GetBinary(std::string_view key, std::string_view name) const;
    std::optional<Value> Get(std::string_view key, std::string_view name) const;

    // Writes create the key (and the store's folder) as needed. False, with
    // *error, when the store cannot be written.
    bool SetString(std::string_view key, std::string_view name, std::string_view value,
                   std::string* error = nullptr);
    bool SetDword(std::string_view key, std::string_view name, std::uint32_t value,
                  std::string* error = nullptr);
    bool SetBinary(std::string_view key, std::string_view name, std::string_view bytes,
                   std::string* error = nullptr);
    // Several binary values (name, bytes) of one key in one rewrite: all or none.
    bool SetBinaries(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values,
                     std::string* error = nullptr);

    // Deleting something missing succeeds.
    bool DeleteValue(std::string_view key, std::string_view name, std::string* error = nullptr);
    // Deletes the key with all its values and sub-keys.
    bool DeleteKey(std::string_view key, std::string* error = nullptr);

    bool KeyExists(std::string_view key) const;
    std::vector<Value> Values(std::string_view key) const;        // values that decode, in file order
    std::vector<std::string> SubKeys(std::string_view key) const; // direct sub-key names

    // The canonical form of a key path ("\A\\B\" -> "A\B").
    static std::string NormalizeKey(std::string_view key);

  private:
    bool Store(std::string_view key, std::string_view name, std::string encoded, std::string* error);
    bool Store(std::string_view key, const std::vector<std::pair<std::string, std::string>>& encoded,
               std::string* error);
    std::string path_;
};

} // namespace kiv
