/*
 * Shows the driver's registers and the program counter in a two-column tree and sends edits back
 * to the driver. RefreshWindow with mode 1 rebuilds rows_ and the tree from the register table,
 * then RefreshWindowData reads the values and ShowRow puts them on screen. An edit goes through
 * OnItemChanged to WriteRow, which calls the driver and refreshes all rows. filling_ is set while
 * the code itself changes items, so that those changes are not taken for edits.
 */
#include "outside/reg/DockBarReg.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "platform/core/Gbk.h"
#include "platform/core/MessageBus.h"
#include "platform/core/RadixNumber.h"
#include "platform/ui/QtText.h"

namespace {

// Bounded by the array's size, so a field filled to its last byte with no NUL is still read
// correctly.
template <std::size_t N> std::string Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

int ByteCount(int type) {
    return type == 5 ? 2 : 1;
}

// The value is masked to the width shown: type 1 gives one digit, 0 or 1, type 5 four hex digits
// and other types two. The value 10 becomes 000A for type 5 and 0A for a plain byte.
std::string Format(int type, unsigned value) {
    char text[16];
    if (type == 1)
        std::snprintf(text, sizeof text, "%u", value & 1);
    else if (type == 5)
        std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    else
        std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

} // namespace

CDockBarReg::CDockBarReg(int id, const QString& caption, HWND host, QWidget* parent)
    : kiv::ui::Pane(id, caption, parent), host_(host) {
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("RegisterList"));
    tree_->setColumnCount(2);
    tree_->setRootIsDecorated(false);
    tree_->header()->hide();
    SetView(tree_);
    connect(tree_, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { OnItemChanged(item, column); });
}

void CDockBarReg::RefreshWindow(int mode) {
    if (mode == 1) {
        GLOBALDATA* g = nullptr;
        SendMessage(host_, UM_GET_GLOBALDATA, 0, LPARAM(&g));
        filling_ = true;
        // The tree deletes its items here and rows_ holds pointers to them, so both are emptied
        // together.
        tree_->clear();
        rows_.clear();
        if (g && g->pRegisterTable) {
            const _RegisterTable& t = *g->pRegisterTable;
            // The second list repeats most of the first (the driver's R0-R7,
            // PSW, A, B and SP are in both): a register already shown keeps
            // its first row.
            auto add = [this](const _RegisterItem* list, int count) {
                // The count comes from shared data; a negative one gives no rows and a large one
                // stops at 128.
                count = count < 0 ? 0 : count > 128 ? 128 : count;
                for (int i = 0; i < count; ++i) {
                    Row r;
                    r.name = Field(list[i].szName);
                    // The name check looks at rows from both lists, so repeats within one list are
                    // dropped too. Items with an empty name are exempt and all kept.
                    if (!r.name.empty() && std::any_of(rows_.begin(), rows_.end(), [&r](const Row& shown) {
                            return kiv::GbkEqualNoCase(shown.name, r.name);
                        }))
                        continue;
                    r.readExport = Field(list[i].szReadExport);
                    r.writeExport = Field(list[i].szWriteExport);
                    r.type = list[i].nType;
                    rows_.push_back(std::move(r));
                }
            };
            add(t.List1, t.nList1Count);
            add(t.List2, t.nList2Count);
        }
        Row pc;
        pc.name = "PC";
        pc.pc = true;
        rows_.push_back(std::move(pc));
        // Items are made only once the list is complete. A register without a write export stays
        // read-only, and so does PC.
        for (Row& r : rows_) {
            r.item = new QTreeWidgetItem(tree_);
            r.item->setText(0, kiv::ui::FromGbk(r.name));
            if (!r.pc && !r.writeExport.empty()) r.item->setFlags(r.item->flags() | Qt::ItemIsEditable);
        }
        filling_ = false;
    }
    RefreshWindowData();
}

// Leaves row.value alone on failure. The driver fills data and valid through the block's pointers
// during the SendMessage call, so these locals need to live only that long.
bool CDockBarReg::ReadRow(Row& row) {
    if (row.pc) {
        GLOBALDATA* g = nullptr;
        SendMessage(host_, UM_GET_GLOBALDATA, 0, LPARAM(&g));
        if (!g || !g->pSystemState || !g->pSystemState->hDriver) return false;
        return true;
    }
    std::uint8_t data[2] = {};
    std::uint8_t valid[2] = {};
    _DriverCallBlock block{};
    block.nCount = std::uint32_t(ByteCount(row.type));
    block.nType = std::uint32_t(row.type);
    block.pData = data;
    block.pValid = valid;
    if (row.readExport.empty() ||
        !SendMessage(host_, UM_CALL_DRIVER_EXPORT, WPARAM(row.readExport.c_str()), LPARAM(&block)))
        return false;
    if (!valid[0]) return false;
    // Two-byte registers arrive low byte first: 0x34, 0x12 gives 0x1234.
    return (row.value = row.type == 5 ? unsigned(data[0]) | unsigned(data[1]) << 8 : data[0]), true;
}

void CDockBarReg::RefreshWindowData() {
    GLOBALDATA* g = nullptr;
    SendMessage(host_, UM_GET_GLOBALDATA, 0, LPARAM(&g));
    for (Row& r : rows_) {
        const bool wasValid = r.valid;
        const unsigned old = r.value;
        if (r.pc) {
            const std::string pc = g && g->pSystemState ? Field(g->pSystemState->szPcText) : std::string();
            // PC is taken from the session record instead of a driver call. Its address counts as
            // valid only while szPcText is not empty.
            const unsigned value = g && g->pSystemState ? unsigned(g->pSystemState->nPcAddress) : 0;
            r.valid = !pc.empty();
            r.value = value;
        } else {
            r.valid = ReadRow(r);
        }
        // Needs a valid value both before and now, so a register's first reading is not marked. A
        // further refresh with the same value clears the mark.
        r.changed = wasValid && r.valid && old != r.value;
        ShowRow(r);
    }
}

void CDockBarReg::ShowRow(const Row& row) {
    if (!row.item) return;
    // Setting the text or colour emits itemChanged, which would otherwise come back as an edit and
    // write to the driver.
    filling_ = true;
    row.item->setText(
        1, row.valid ? QString::fromStdString(row.pc ? Format(5, row.value) : Format(row.type, row.value))
                     : QString());
    row.item->setForeground(1, row.changed ? QBrush(Qt::red) : tree_->palette().text());
    filling_ = false;
}

// Returns false without calling the driver when the row is read-only, the text is empty or over
// four characters, or the number does not parse or fit the type. For a type 1 row only 0 and 1
// pass.
bool CDockBarReg::WriteRow(int index, const std::string& text) {
    if (index < 0 || index >= RowCount()) return false;
    Row& row = rows_[size_t(index)];
    if (row.pc || row.writeExport.empty() || text.empty() || text.size() > 4) return false;
    // Hexadecimal digits, "0x" before them allowed, blanks around them passed over.
    static constexpr kiv::RadixRules kHex{.defaultRadix = 16, .suffixes = ""};
    const kiv::RadixNumber number =
        kiv::ScanRadixNumber(kiv::GbkUpperAscii(kiv::TrimSpacesAndTabs(text)), kHex);
    const std::uint64_t value = number.value;
    const std::uint64_t max = row.type == 1 ? 1 : row.type == 5 ? 0xFFFF : 0xFF;
    if (!number.ok || value > max) return false;
    // Low byte first, the same order ReadRow expects: 0x1234 is sent as 0x34, 0x12. For one-byte
    // types nCount is 1.
    std::uint8_t data[2] = {std::uint8_t(value & 0xFF), std::uint8_t(value >> 8)};
    std::uint8_t valid[2] = {1, 1};
    _DriverCallBlock block{};
    block.nCount = std::uint32_t(ByteCount(row.type));
    block.nType = std::uint32_t(row.type);
    block.pData = data;
    block.pValid = valid;
    const bool ok =
        SendMessage(host_, UM_CALL_DRIVER_EXPORT, WPARAM(row.writeExport.c_str()), LPARAM(&block));
    // Runs whether or not the driver accepted the value, so the list shows what the registers read
    // back and not what was typed. Writing one register may also change others.
    RefreshWindowData();
    return ok;
}

void CDockBarReg::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (filling_ || column != 1) return;
    for (int i = 0; i < RowCount(); ++i)
        if (rows_[size_t(i)].item == item) {
            // A rejected edit may have skipped the refresh, so ShowRow puts the last known value
            // back over the typed text.
            if (!WriteRow(i, kiv::ui::ToGbk(item->text(1)))) ShowRow(rows_[size_t(i)]);
            return;
        }
}

std::string CDockBarReg::RowName(int row) const {
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].name : std::string();
}

// Gives the same text as the tree's value column; empty for an index out of range or a register
// that could not be read.
std::string CDockBarReg::RowValue(int row) const {
    if (row < 0 || row >= RowCount() || !rows_[size_t(row)].valid) return {};
    const Row& r = rows_[size_t(row)];
    return r.pc ? Format(5, r.value) : Format(r.type, r.value);
}

bool CDockBarReg::RowChanged(int row) const {
    return row >= 0 && row < RowCount() && rows_[size_t(row)].changed;
}
