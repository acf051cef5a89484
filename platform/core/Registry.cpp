/*
 * Keeps registry keys and typed values in an INI file: a key path is a section name, and a value
 * is a line "name=type:data". The setters encode their data and pass it to Store, which checks the
 * names and writes all lines in one edit. The getters read the text back through Decode and give
 * nothing when the stored type differs from the one asked for. The object itself holds just path_,
 * and the tree of keys is derived from the section names by comparing prefixes.
 */
#include "platform/core/Registry.h"

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"

namespace kiv {

namespace {

const char kHex[] = "0123456789ABCDEF";

std::string ToHex(std::string_view bytes, bool commas) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // With commas, the bytes 01 and AB give "01,AB"; without, "01AB". FromHex reads both
        // forms.
        if (commas && i) out += ',';
        auto b = static_cast<unsigned char>(bytes[i]);
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex pairs, optionally separated by ',' (blanks allowed around them).
std::optional<std::string> FromHex(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        // A single digit left over is refused. Empty or blank text skips the loop and gives an
        // empty string, which differs from a failure.
        if (i + 1 >= text.size()) return std::nullopt;
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            // A comma must be followed by another pair, so "01," is refused while "01, AB" is
            // read.
            if (i >= text.size()) return std::nullopt;
        }
    }
    return out;
}

// Tells which strings would not survive as plain text: the profile code trims blanks at the ends
// of a value and refuses CR and LF. Quotes need no hex, since the "sz:" in front keeps them from
// enclosing the whole value.
bool NeedsHexString(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return !s.empty() && (s.front() == ' ' || s.back() == ' ' || s.front() == '\t' || s.back() == '\t');
}

std::optional<Registry::Value> Decode(std::string name, std::string_view text) {
    Registry::Value v;
    // Reverses ValueKey: the unnamed value is stored under "@" and handed out with an empty name.
    v.name = name == "@" ? std::string() : std::move(name);
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string type = GbkLowerAscii(text.substr(0, colon));
    std::string_view data = text.substr(colon + 1);
    if (type == "sz") {
        v.type = Registry::Type::String;
        v.data = std::string(data);
    } else if (type == "hexsz" || type == "hex") {
        auto bytes = FromHex(data);
        if (!bytes) return std::nullopt;
        v.type = type == "hex" ? Registry::Type::Binary : Registry::Type::String;
        v.data = std::move(*bytes);
    } else if (type == "dword") {
        // At most eight digits, so n cannot exceed 32 bits.
        if (data.empty() || data.size() > 8) return std::nullopt;
        std::uint32_t n = 0;
        for (char c : data) {
            int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        v.type = Registry::Type::Dword;
        // The bytes are stored lowest first: 12345678 becomes 78 56 34 12. GetDword depends on
        // this order and on there being exactly four.
        for (int k = 0; k < 4; ++k)
            v.data += static_cast<char>((n >> (8 * k)) & 0xFF);
    } else {
        return std::nullopt;
    }
    return v;
}

std::string ValueKey(std::string_view name) {
    return name.empty() ? std::string("@") : std::string(name);
}

bool ValidName(std::string_view name) {
    // '=' would end the name early in the file. The tests below refuse a start that could read as
    // a comment or a header, and outer blanks that would be trimmed away. An empty name is fine
    // because ValueKey writes "@" for it.
    if (name.find_first_of("=\r\n") != std::string_view::npos) return false;
    return name.empty() || (name.front() != ';' && name.front() != '[' && name.front() != ' ' &&
                            name.back() != ' ' && name.front() != '\t' && name.back() != '\t');
}

bool ValidKey(std::string_view key) {
    // An empty key is the root, which can hold subkeys but no values of its own. A ']' would end
    // the section header too soon.
    return !key.empty() && key.find_first_of("]\r\n") == std::string_view::npos && key.front() != ' ' &&
           key.back() != ' ';
}

bool IsUnder(std::string_view section, std::string_view key) {
    if (key.empty()) return !section.empty(); // everything is under the root
    // The '\' must stand right after the key: for "Soft", "Soft\App" has it at index 4, while
    // "Software" has 'w' there and does not match. The length test wants at least one character
    // after it, so a key is not under itself.
    return section.size() > key.size() + 1 && section[key.size()] == '\\' &&
           GbkEqualNoCase(section.substr(0, key.size()), key);
}

} // namespace

Registry::Registry(std::string path) : path_(std::move(path)) {}
Registry::Registry() : path_(DefaultPath()) {}

std::string Registry::DefaultPath() {
    return JoinPath(KivoraConfigDir(), "registry.ini");
}

std::string Registry::NormalizeKey(std::string_view key) {
    std::string out;
    // Goes by whole characters because the second byte of a GBK character may have the code of
    // '\'. Separators at the start and repeated ones are dropped: "\A\\B\" becomes "A\B". Case is
    // kept, since the comparisons ignore it.
    for (std::size_t i = 0; i < key.size();) {
        std::size_t n = GbkCharLength(key, i);
        if (n == 1 && key[i] == '\\') {
            if (!out.empty() && out.back() != '\\') out += '\\';
        } else {
            out.append(key.substr(i, n));
        }
        i += n;
    }
    // A trailing single-byte '\' (never the second byte of a character: those
    // were copied whole above, and a lone '\' was only added after one).
    if (!out.empty() && out.back() == '\\' && IsGbkCharBoundary(out, out.size() - 1)) out.pop_back();
    return out;
}

std::optional<Registry::Value> Registry::Get(std::string_view key, std::string_view name) const {
    auto text = ReadPrivateProfileValue(NormalizeKey(key), ValueKey(name), path_);
    if (!text) return std::nullopt;
    // A missing value and one whose text cannot be decoded both give nothing. The name in the
    // result is spelled as the caller gave it, not as in the file.
    return Decode(std::string(name), *text);
}

std::optional<std::string> Registry::GetString(std::string_view key, std::string_view name) const {
    auto v = Get(key, name);
    if (!v || v->type != Type::String) return std::nullopt;
    return v->data;
}

std::optional<std::uint32_t> Registry::GetDword(std::string_view key, std::string_view name) const {
    auto v = Get(key, name);
    if (!v || v->type != Type::Dword) return std::nullopt;
    std::uint32_t n = 0;
    // Starts at the highest byte, index 3, to undo the order used in Decode.
    for (int k = 3; k >= 0; --k)
        n = (n << 8) | static_cast<unsigned char>(v->data[static_cast<std::size_t>(k)]);
    return n;
}

std::optional<std::string> Registry::GetBinary(std::string_view key, std::string_view name) const {
    auto v = Get(key, name);
    if (!v || v->type != Type::Binary) return std::nullopt;
    return v->data;
}

bool Registry::Store(std::string_view key, std::string_view name, std::string encoded, std::string* error) {
    return Store(key, {{std::string(name), std::move(encoded)}}, error);
}

bool Registry::Store(std::string_view key, const std::vector<std::pair<std::string, std::string>>& encoded,
                     std::string* error) {
    std::string k = NormalizeKey(key);
    // Every name is checked before the folder or file is touched, so one bad name refuses the
    // whole batch.
    for (const auto& [name, value] : encoded)
        if (!ValidKey(k) || !ValidName(name)) {
            if (error)
                *error = "Invalid registry key or value name \"" + std::string(key) + "\\" + name + "\"";
            return false;
        }
    // Needed because the profile code creates a missing file but not its folder.
    if (!MakeFolders(FolderOf(path_))) {
        if (error) *error = "Cannot create the folder of \"" + path_ + "\"";
        return false;
    }
    return EditPrivateProfile(
        path_,
        [&](PrivateProfile& doc) {
            // Returning false drops the edit, including lines already set in doc, so either all
            // values are written or none.
            for (const auto& [name, value] : encoded)
                if (!doc.Set(k, ValueKey(name), value)) return false;
            return true;
        },
        error);
}

bool Registry::SetString(std::string_view key, std::string_view name, std::string_view value,
                         std::string* error) {
    if (NeedsHexString(value)) return Store(key, name, "hexsz:" + ToHex(value, false), error);
    return Store(key, name, "sz:" + std::string(value), error);
}

bool Registry::SetDword(std::string_view key, std::string_view name, std::uint32_t value,
                        std::string* error) {
    char buf[16];
    // Eight digits, highest first: 255 gives "000000FF". buf has no terminating zero, hence the
    // explicit length below.
    for (int k = 7; k >= 0; --k)
        buf[7 - k] = kHex[(value >> (4 * k)) & 15];
    return Store(key, name, "dword:" + std::string(buf, 8), error);
}

bool Registry::SetBinary(std::string_view key, std::string_view name, std::string_view bytes,
                         std::string* error) {
    return Store(key, name, "hex:" + ToHex(bytes, true), error);
}

bool Registry::SetBinaries(std::string_view key,
                           const std::vector<std::pair<std::string, std::string>>& values,
                           std::string* error) {
    // Encoding everything first lets one Store call write all values in a single replacement of
    // the file, so a reader does not find half of them.
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [name, bytes] : values)
        encoded.emplace_back(name, "hex:" + ToHex(bytes, true));
    return Store(key, encoded, error);
}

bool Registry::DeleteValue(std::string_view key, std::string_view name, std::string* error) {
    return DeletePrivateProfileKey(NormalizeKey(key), ValueKey(name), path_, error);
}

bool Registry::DeleteKey(std::string_view keyIn, std::string* error) {
    std::string key = NormalizeKey(keyIn);
    // The root is refused because IsUnder counts every named section as lying under it, and the
    // deletion would empty the registry.
    if (key.empty()) return false;
    bool any = false;
    // Looks in the cached parse first, so deleting a key that does not exist succeeds without an
    // edit of the file.
    for (const auto& s : LoadPrivateProfileCached(path_)->Sections())
        any = any || GbkEqualNoCase(s, key) || IsUnder(s, key);
    if (!any) return true;
    return EditPrivateProfile(
        path_,
        [&](PrivateProfile& doc) {
            // Sections returns a list of its own, so deleting from doc does not disturb the loop.
            // DeleteSection is repeated until it finds nothing, since the file may hold the same
            // section more than once.
            for (const auto& s : doc.Sections())
                if (GbkEqualNoCase(s, key) || IsUnder(s, key))
                    while (doc.DeleteSection(s)) {
                    }
            return true;
        },
        error);
}

bool Registry::KeyExists(std::string_view keyIn) const {
    std::string key = NormalizeKey(keyIn);
    // A key also exists when just a deeper one is stored: a section "A\B" makes "A" exist without
    // a section of its own.
    for (const auto& s : LoadPrivateProfileCached(path_)->Sections())
        if (GbkEqualNoCase(s, key) || IsUnder(s, key)) return true;
    return false;
}

std::vector<Registry::Value> Registry::Values(std::string_view key) const {
    std::vector<Value> out;
    // Entries that Decode does not understand are left out without failing the call.
    for (auto& [name, text] : LoadPrivateProfileCached(path_)->Entries(NormalizeKey(key)))
        if (auto v = Decode(name, text)) out.push_back(std::move(*v));
    return out;
}

std::vector<std::string> Registry::SubKeys(std::string_view keyIn) const {
    std::string key = NormalizeKey(keyIn);
    std::vector<std::string> out;
    for (const auto& s : LoadPrivateProfileCached(path_)->Sections()) {
        if (!IsUnder(s, key)) continue;
        // Takes the first step below the key: for "A", the section "A\B\C" leaves "B\C" and yields
        // "B", even when there is no section "A\B".
        std::string rest = key.empty() ? s : s.substr(key.size() + 1);
        std::size_t i = 0;
        while (i < rest.size()) {
            std::size_t n = GbkCharLength(rest, i);
            if (n == 1 && rest[i] == '\\') break;
            i += n;
        }
        std::string child = rest.substr(0, i);
        bool seen = false;
        // Several sections can lead to the same child; names differing in ASCII case count as one,
        // and the spelling met first is returned.
        for (const auto& c : out)
            seen = seen || GbkEqualNoCase(c, child);
        if (!seen && !child.empty()) out.push_back(child);
    }
    return out;
}

} // namespace kiv
