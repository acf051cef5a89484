/*
 * Reads and writes INI values by section and key, using the path that Create() stores in m_Path as
 * its only state. Create() has to come first: with an empty path, writes return 0 and value reads
 * return their default. Typed values and lists are converted to text and pass through
 * WriteString(); reading goes through ReadString() and converts back. Operations on whole sections
 * hand a lambda to the engine, so that several changes form one edit of the file.
 */
#include "shared/ProjectCustomFileIni.h"

#include "platform/core/PrivateProfile.h"
#include "shared/PathHelpers.h"

namespace {
std::string S(const char* text) {
    return text ? std::string(text) : std::string();
}
} // namespace

// The return value tells only whether the path was accepted. A null or empty path leaves an
// earlier one in place.
int CProjectCustomFileIni::Create(const char* path, unsigned int mode) {
    if (!path || !*path) return 0;
    m_Path = kiv::misc::MemoryPath(path);
    // The mode is compared as a whole, not tested as a bit; with other values the file is not
    // touched here.
    if (mode == KIV_INI_CREATE) Clear();
    return 1;
}

int CProjectCustomFileIni::Clear() {
    if (m_Path.empty()) return 0;
    return kiv::EditPrivateProfile(m_Path,
                                   [](kiv::PrivateProfile& ini) {
                                       ini.DeleteAllSections();
                                       return true;
                                   })
               ? 1
               : 0;
}

// A null value is written as an empty one, or as two double quotes when quote is set.
int CProjectCustomFileIni::WriteString(const char* section, const char* key, const char* value, int quote) {
    if (m_Path.empty() || !section || !key) return 0;
    std::string v = S(value);
    if (quote) v = "\"" + v + "\"";
    return kiv::WritePrivateProfileString(section, key, v, m_Path) ? 1 : 0;
}

int CProjectCustomFileIni::WriteBool(const char* section, const char* key, int value) {
    return WriteString(section, key, BooltoString(value).c_str(), 0);
}

// The radix shapes only the stored text: 10 becomes "0XA" with KIV_RADIX_HEX and "10" in decimal.
int CProjectCustomFileIni::WriteLong(const char* section, const char* key, std::int32_t value,
                                     unsigned char radix) {
    return WriteString(section, key, LongtoString(value, radix).c_str(), 0);
}

int CProjectCustomFileIni::WriteInt(const char* section, const char* key, int value, unsigned char radix) {
    return WriteLong(section, key, value, radix);
}

int CProjectCustomFileIni::WriteStringArry(const char* section, const char* key,
                                           const std::vector<std::string>& items, int quote) {
    // Passes 0 for quote because JoinValItems() has already quoted the items one by one.
    return WriteString(section, key, JoinValItems(items, quote).c_str(), 0);
}

// Items a and b give a,b or, quoted, "a","b". Commas inside an item are not escaped, so an item
// must be free of them to come back whole from GetValItems().
std::string CProjectCustomFileIni::JoinValItems(const std::vector<std::string>& items, int quote) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) joined += ',';
        joined += quote ? "\"" + items[i] + "\"" : items[i];
    }
    return joined;
}

int CProjectCustomFileIni::WriteKeys(const char* section, const std::vector<std::string>& keys) {
    if (m_Path.empty() || !section) return 0;
    return kiv::EditPrivateProfile(m_Path,
                                   [&](kiv::PrivateProfile& ini) {
                                       // The first key that cannot be set ends the edit with
                                       // false, which makes the function return 0.
                                       for (const std::string& k : keys)
                                           if (!ini.Set(section, k, "\"\"")) return false;
                                       return true;
                                   })
               ? 1
               : 0;
}

std::string CProjectCustomFileIni::ReadString(const char* section, const char* key, const char* defaultValue,
                                              int) const {
    if (m_Path.empty() || !section || !key) return S(defaultValue);
    auto v = kiv::ReadPrivateProfileValue(section, key, m_Path);
    // The default stands in for a missing key only; a key with an empty value returns the empty
    // text.
    return v ? *v : S(defaultValue);
}

// The empty default makes a missing key and an empty value look alike; both, like text that is no
// boolean, give defaultValue.
int CProjectCustomFileIni::ReadBool(const char* section, const char* key, int defaultValue) const {
    const std::string text = ReadString(section, key, "");
    int v = 0;
    return !text.empty() && StringtoBool(text, v) ? v : defaultValue;
}

std::int32_t CProjectCustomFileIni::ReadLong(const char* section, const char* key,
                                             std::int32_t defaultValue) const {
    const std::string text = ReadString(section, key, "");
    std::int32_t v = 0;
    // The test for empty text is needed because StringtoLong() accepts it and leaves v at 0, which
    // would hide defaultValue.
    return !text.empty() && StringtoLong(text, v) ? v : defaultValue;
}

int CProjectCustomFileIni::ReadInt(const char* section, const char* key, int defaultValue) const {
    return ReadLong(section, key, defaultValue);
}

// Items are appended to out, which is not cleared. A missing key reads as empty text and so adds
// one empty item.
void CProjectCustomFileIni::ReadStringArry(const char* section, const char* key,
                                           std::vector<std::string>& out, int) const {
    GetValItems(ReadString(section, key, "").c_str(), out);
}

void CProjectCustomFileIni::GetValItems(const char* text, std::vector<std::string>& out) {
    const std::string t = S(text);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = t.find(',', pos);
        if (comma == std::string::npos) {
            // After a trailing comma pos equals the length, which substr() allows: "a," gives "a"
            // and an empty item.
            out.push_back(t.substr(pos));
            return;
        }
        out.push_back(t.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

int CProjectCustomFileIni::ReadSections(std::vector<std::string>& out) const {
    if (m_Path.empty()) return 0;
    const auto names = kiv::GetPrivateProfileSectionNames(m_Path);
    out.insert(out.end(), names.begin(), names.end());
    // Reports on the names found by this call, not on what out already held.
    return names.empty() ? 0 : 1;
}

int CProjectCustomFileIni::ReadKeys(const char* section, std::vector<std::string>& out) const {
    if (m_Path.empty() || !section) return 0;
    const auto names = kiv::GetPrivateProfileKeyNames(section, m_Path);
    out.insert(out.end(), names.begin(), names.end());
    return names.empty() ? 0 : 1;
}

int CProjectCustomFileIni::DeleteKeys(const char* section) {
    return !m_Path.empty() && section && kiv::DeletePrivateProfileSection(section, m_Path) ? 1 : 0;
}

int CProjectCustomFileIni::ReplaceKeys(const char* section,
                                       const std::vector<std::pair<std::string, std::string>>& entries) {
    if (m_Path.empty() || !section) return 0;
    return kiv::EditPrivateProfile(m_Path,
                                   [&](kiv::PrivateProfile& ini) {
                                       // Clearing the section first removes keys that are not in
                                       // entries. Unlike in WriteKeys(), a refused Set() does not
                                       // end the edit; the remaining entries are still written.
                                       ini.DeleteSection(section);
                                       for (const auto& [key, value] : entries)
                                           ini.Set(section, key, value);
                                       return true;
                                   })
               ? 1
               : 0;
}

int CProjectCustomFileIni::DeleteKey(const char* section, const char* key) {
    return !m_Path.empty() && section && key && kiv::DeletePrivateProfileKey(section, key, m_Path) ? 1 : 0;
}

// A null section or an empty path needs no check here: ReadKeys() then adds nothing and the search
// ends with 0.
int CProjectCustomFileIni::IsKeyExists(const char* section, const char* key) const {
    if (!key) return 0;
    std::vector<std::string> keys;
    ReadKeys(section, keys);
    for (const std::string& k : keys)
        if (k == key) return 1;
    return 0;
}

int CProjectCustomFileIni::IsSectionExists(const char* section) const {
    if (!section) return 0;
    std::vector<std::string> names;
    ReadSections(names);
    for (const std::string& s : names)
        if (s == section) return 1;
    return 0;
}
