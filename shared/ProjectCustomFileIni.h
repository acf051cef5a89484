#pragma once
// A Windows INI file of the project side (project file, side files, the
// known-projects list, "drive.ini"), read and written key by key through the
// platform's private-profile engine. The object keeps only the path: every
// call goes to the file (the engine re-reads it when it changed).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/ValueConverters.h"

// Create() modes.
enum : unsigned int { KIV_INI_KEEP = 2, KIV_INI_CREATE = 4096 };

class CProjectCustomFileIni {
  public:
    CProjectCustomFileIni() = default;
    virtual ~CProjectCustomFileIni() = default;
    CProjectCustomFileIni(const CProjectCustomFileIni&) = default;
    CProjectCustomFileIni& operator=(const CProjectCustomFileIni&) = default;

    // 0 for a null or empty path; else keeps the path and, with mode
    // KIV_INI_CREATE, empties the file first. 1.
    int Create(const char* path, unsigned int mode);
    const std::string& GetPath() const { return m_Path; }
    // Deletes every section (comments outside sections stay). 1 when done.
    int Clear();

    // Writes return 1 when the file was written, 0 otherwise (a name or value
    // holding CR or LF is refused).
    int WriteString(const char* section, const char* key, const char* value, int quote);
    int WriteBool(const char* section, const char* key, int value);
    int WriteLong(const char* section, const char* key, std::int32_t value, unsigned char radix);
    int WriteInt(const char* section, const char* key, int value, unsigned char radix);
    // The items as JoinValItems joins them.
    int WriteStringArry(const char* section, const char* key, const std::vector<std::string>& items,
                        int quote);
    // Every key with the value "" (two double quotes).
    int WriteKeys(const char* section, const std::vector<std::string>& keys);

    // The stored value (one pair of enclosing quotes removed), whole, or the
    // default when the key is missing. unquote has no further effect.
    std::string ReadString(const char* section, const char* key, const char* defaultValue,
                           int unquote = 0) const;
    int ReadBool(const char* section, const char* key, int defaultValue) const;
    std::int32_t ReadLong(const char* section, const char* key, std::int32_t defaultValue) const;
    int ReadInt(const char* section, const char* key, int defaultValue) const;
    void ReadStringArry(const char* section, const char* key, std::vector<std::string>& out,
                        int unquote = 0) const;
    // Splits at every comma: "a,,b" gives three items, "" one empty item.
    static void GetValItems(const char* text, std::vector<std::string>& out);
    // The items joined with "," (each quoted first when quote is set).
    static std::string JoinValItems(const std::vector<std::string>& items, int quote);

    // Append names in file order; 0 when there are none.
    int ReadSections(std::vector<std::string>& out) const;
    int ReadKeys(const char* section, std::vector<std::string>& out) const;
    int DeleteKeys(const char* section);
    // DeleteKeys, then every key with its value as given (one the file cannot
    // hold is left out), in one update of the file: 1 when written, 0 with
    // the file unchanged.
    int ReplaceKeys(const char* section, const std::vector<std::pair<std::string, std::string>>& entries);
    int DeleteKey(const char* section, const char* key);
    // Exact (case-sensitive) name comparison.
    int IsKeyExists(const char* section, const char* key) const;
    int IsSectionExists(const char* section) const;

  private:
    std::string m_Path;
};
