#include "builder/ConvertOldProject.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "builder/KeilStrings.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

// Each header line is followed by CR, LF, 1AH and a zero byte.
constexpr char kHeaderV100[] = "Kivora project file version 1.00\r\n\x1A";
constexpr char kHeaderV200[] = "Kivora project file version 2.00\r\n\x1A";
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kMinFileRecord = 24; // six empty fields

// A text the project file cannot hold, or that would split a tool line.
bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

} // namespace

// Little-endian reads over the whole file; every read fails cleanly at the
// end of the data.
class CConvertOldProject::Archive {
  public:
    explicit Archive(std::string data) : m_Data(std::move(data)) {}
    std::size_t Remaining() const { return m_Data.size() - m_Pos; }
    bool Bytes(std::size_t n, std::string& out) {
        if (n > Remaining()) return false;
        out.assign(m_Data, m_Pos, n);
        m_Pos += n;
        return true;
    }
    bool Number(std::int32_t& out) {
        if (Remaining() < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(m_Data.data() + m_Pos);
        out = static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                        std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        m_Pos += 4;
        return true;
    }
    // A length, then that many bytes; the length must lie in 0..limit-1.
    bool String(std::int32_t limit, std::string& out) {
        std::int32_t n = 0;
        return Number(n) && n >= 0 && n < limit && Bytes(static_cast<std::size_t>(n), out);
    }

  private:
    std::string m_Data;
    std::size_t m_Pos = 0;
};

// What a file holds, taken over into the item only when all of it was read.
struct CConvertOldProject::Result {
    int ramModal = -1; // -1: the memory model names none
    std::int32_t ramSize = 0;
    std::string linkMisc;
    std::uint8_t mod51 = 0;
    std::vector<KivItem> files[3]; // source, header, library
};

int CConvertOldProject::ConvertProject(const char* path, CKeilProjectItem* item, const CKivoraCfgCtrl* cfg) {
    m_pProjectItem = item;
    m_pCfgCtrl = cfg;
    if (!item) return 0;
    return Convert(path);
}

int CConvertOldProject::Convert(const char* path) {
    if (!path) return 0;
    RegisterKivKeilStrings();
    const auto reject = [] {
        CustomErrorMessage(GetMainFrameWindow(), KEIL_MSG_BAD_PROJECT_FILE);
        return 0;
    };
    const std::string file = kiv::misc::MemoryPath(path);
    std::string data;
    if (!kiv::ReadWholeFile(file, data)) return reject();
    m_szOldFolder[0] = 0;
    if (!KivCopyText(m_szOldFolder, kiv::FolderOf(kiv::MakeAbsolute(file)))) return reject();

    Archive ar(std::move(data));
    std::string header;
    if (!ar.Bytes(kHeaderSize, header)) return reject();
    // Compared over the header line's full length, its zero byte included.
    const bool v100 = std::memcmp(header.data(), kHeaderV100, sizeof kHeaderV100) == 0;
    const bool v200 = std::memcmp(header.data(), kHeaderV200, sizeof kHeaderV200) == 0;
    if (!v100 && !v200) return reject();

    auto result = std::make_unique<Result>();
    if (!LoadKpfFile(ar, *result)) return reject();
    Apply(*result);
    return 1;
}

bool CConvertOldProject::LoadKpfFile(Archive& ar, Result& out) {
    std::string text;
    if (!ar.String(260, text)) return false; // not used
    if (!ar.String(260, text)) return false;
    if (kiv::GbkEqualNoCase(text, "COMPACT"))
        out.ramModal = 1;
    else if (kiv::GbkEqualNoCase(text, "LARGE"))
        out.ramModal = 2;
    if (!ar.String(1024, out.linkMisc) || HoldsLineBreak(out.linkMisc)) return false;
    if (!ar.String(260, text) || !ar.String(260, text)) return false; // not used
    std::int32_t number = 0;
    if (!ar.Number(out.ramSize) || !ar.Number(number)) return false;
    out.mod51 = static_cast<std::uint8_t>(number & 0xFF);
    return LoadGroup(ar, KIV_GROUP_SOURCE, out) && LoadGroup(ar, KIV_GROUP_HEADER, out) &&
           LoadGroup(ar, KIV_GROUP_LIBRARY, out);
}

bool CConvertOldProject::LoadGroup(Archive& ar, std::uint8_t group, Result& out) {
    KivItem entry{};
    if (group == KIV_GROUP_SOURCE) {
        InitKeilAsmCtrl(&entry, nullptr);
        InitKeilC51Ctrl(&entry, nullptr);
    }
    entry.nCode = static_cast<std::uint8_t>(group + 0x10);
    entry.nImage = 5;
    entry.nBuildState = 5;

    std::int32_t count = 0;
    if (!ar.Number(count) || count < 0) return false;
    // A count the rest of the file cannot hold is damage, not a reason to
    // reserve room for it.
    if (static_cast<std::size_t>(count) > ar.Remaining() / kMinFileRecord) return false;
    std::vector<KivItem>& files = out.files[group - KIV_GROUP_SOURCE];
    for (std::int32_t i = 0; i < count; ++i) {
        if (!LoadFile(&entry, group, ar)) return false;
        files.push_back(entry);
    }
    return true;
}

bool CConvertOldProject::LoadFile(KivItem* entry, std::uint8_t group, Archive& ar) {
    if (!ar.String(260, m_strFilePath) || HoldsLineBreak(m_strFilePath)) return false;
    // A joined path that does not fit the record cannot be imported truthfully.
    if (!KivCopyText(entry->szPath, kiv::misc::CombinePath(m_szOldFolder, m_strFilePath))) return false;
    int language = 15;
    (m_pCfgCtrl ? *m_pCfgCtrl : FixedLanguageTable()).CheckFileLanValid(group, entry->szPath, language);
    entry->nFileType = static_cast<std::uint8_t>(language);

    std::int32_t number = 0;
    std::string text;
    if (!ar.Number(number) || !ar.String(260, text) || !ar.String(260, text)) return false; // not used
    if (!ar.String(260, text)) return false;
    if (group == KIV_GROUP_SOURCE) {
        // Each file keeps only its own controls.
        if (HoldsLineBreak(text)) return false;
        kiv::GbkCopyToField(entry->szMisc, text);
    }
    std::int32_t check = 0;
    return ar.Number(check) && IsCheckSumCorrect(check);
}

int CConvertOldProject::IsCheckSumCorrect(std::int32_t check) const {
    std::uint32_t sum = 0;
    for (const char c : m_strFilePath)
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
    return static_cast<std::uint32_t>(check) == 0u - sum ? 1 : 0;
}

void CConvertOldProject::Apply(const Result& result) {
    CKeilProjectItem* item = m_pProjectItem;
    if (CKivGroup* group = item->GetKivGroup()) {
        item->EnsureGroups();
        for (int g = 0; g < 3; ++g) {
            const auto code = static_cast<unsigned char>(KIV_GROUP_SOURCE + g);
            for (const KivItem& e : result.files[g]) {
                const int at = group->GetItemIndex(code);
                if (at < 0) break;
                group->InsertItem(at + group->GetItemChildCount(code) + 1, &e, 1);
            }
        }
    }
    InitKeilAsmCtrl(item->GetAsmCtrl(), nullptr);
    InitKeilC51Ctrl(item->GetC51Ctrl(), nullptr);
    if (result.ramModal >= 0) item->GetTargetCtrl()->RamModal = result.ramModal;
    item->GetLinkCtrl()->Misc = result.linkMisc;
    item->GetTargetCtrl()->RamSize = result.ramSize;
    item->GetAsmCtrl()->bMod51 = result.mod51;
}
