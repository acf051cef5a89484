/*
 * Turns the register table into display nodes, fills them through a driver callback and works out
 * which byte a command or edit writes. The Build functions give nodes that hold a name and a row
 * index but no value, so a Refresh call has to follow before there is text, bit images or an edit
 * kind to show. The step and edit helpers work from the text a node shows, not from a fresh read,
 * and leave the node as it is; a later refresh brings in the written value. No state is kept here:
 * nodes, table and driver call come from the caller.
 */
#include "panes/sfr/SfrRules.h"

#include "abi/DriverExports.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Stops at the first NUL or at the array's end, so a name that fills its whole field needs no
// terminator.
template <std::size_t N> std::string FixedText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// True when existing sorts after the new node.
bool SortsAfter(const SfrNode& existing, const SfrNode& node, int sortMode, const _SfrTable* table) {
    if (sortMode == SFR_SORT_ADDRESS) {
        const _SfrViewItem* a = SfrRowAt(table, node.row);
        const _SfrViewItem* b = SfrRowAt(table, existing.row);
        return a && b && a->nAddress < b->nAddress;
    }
    // Equal keys do not count as after, so a new node lands behind its equals and ties keep table
    // order.
    return strcasecmp(existing.name.c_str(), node.name.c_str()) > 0;
}

// Indexes the table unchecked; callers pass an index that SfrRowAt has just accepted.
SfrNode RegisterNode(const _SfrTable* table, int index) {
    SfrNode node;
    node.row = index;
    node.name = FixedText(table->pSfrView[index].szName);
    return node;
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// The result also becomes the driver block's nCount, and its maximum of 8 matches the 8-byte
// buffers used for reads and writes.
int SfrValueWidth(int typeCode) {
    if (typeCode >= 1 && typeCode <= 3) return 1;
    if (typeCode >= 4 && typeCode <= 5) return 2;
    if (typeCode >= 6 && typeCode <= 8) return 4;
    if (typeCode == 9) return 8;
    return 0;
}

const _SfrViewItem* SfrRowAt(const _SfrTable* table, int index) {
    if (!table || !table->pSfrView || index < 0 || index >= table->nSfrViewCount) return nullptr;
    return &table->pSfrView[index];
}

void InsertSfrNodeSorted(std::vector<SfrNode>& nodes, SfrNode node, int sortMode, const _SfrTable* table) {
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        if (SortsAfter(*it, node, sortMode, table)) {
            // The insertion invalidates the iterator, so the loop must end here.
            nodes.insert(it, std::move(node));
            return;
        }
    }
    nodes.push_back(std::move(node));
}

// Scans from the back for a smaller order, so a group lands in front of those with an equal order.
// Orders arriving as 2, 1, 2 end as 1, 2, 2, with the third arrival ahead of the first.
void InsertSfrGroup(std::vector<SfrNode>& groups, SfrNode group) {
    for (std::size_t i = groups.size(); i-- > 0;) {
        if (groups[i].order < group.order) {
            groups.insert(groups.begin() + std::ptrdiff_t(i) + 1, std::move(group));
            return;
        }
    }
    groups.insert(groups.begin(), std::move(group));
}

std::vector<SfrNode> BuildSfrList(const _SfrTable* table, int sortMode) {
    std::vector<SfrNode> nodes;
    // SfrRowAt returning null ends the loop, which also covers a missing table.
    for (int i = 0; SfrRowAt(table, i); ++i)
        if (table->pSfrView[i].nType == SFR_TYPE_BYTE)
            InsertSfrNodeSorted(nodes, RegisterNode(table, i), sortMode, table);
    return nodes;
}

std::vector<SfrNode> BuildSfrTree(const _SfrTable* table, int sortMode) {
    std::vector<SfrNode> groups;
    // Moves the group out, so current has to be emplaced again before more rows go in. A run with
    // an empty group name is dropped together with its registers.
    auto finish = [&groups](SfrNode& group) {
        if (!group.name.empty()) InsertSfrGroup(groups, std::move(group));
    };
    // Groups are formed by the register rows alone. A bit row hangs below its
    // register whatever group it names, so a run of bit rows (the driver sends
    // them all first, each with its register's group) starts no group: it
    // would stay an empty group node at the top of the tree.
    std::optional<SfrNode> current;
    for (int i = 0; const _SfrViewItem* row = SfrRowAt(table, i); ++i) {
        if (row->nType == SFR_TYPE_BIT) continue;
        const std::string group = FixedText(row->szGroup);
        // Compares with the running group alone: rows named Ports, Core, Ports give three group
        // nodes. Each takes its order from the first row of its run.
        if (!current || group != current->name) {
            if (current) finish(*current);
            current.emplace();
            current->name = group;
            current->order = row->nGroupIndex;
        }
        InsertSfrNodeSorted(current->children, RegisterNode(table, i), sortMode, table);
    }
    // The last run has no following row to close it.
    if (current) finish(*current);

    // Bits are attached in a second pass because their rows may precede the register's row. They
    // keep table order whatever the sort mode.
    for (int i = 0; const _SfrViewItem* bitRow = SfrRowAt(table, i); ++i) {
        if (bitRow->nType != SFR_TYPE_BIT) continue;
        for (SfrNode& group : groups) {
            for (SfrNode& reg : group.children) {
                const _SfrViewItem* regRow = SfrRowAt(table, reg.row);
                if (!regRow || regRow->nByteAddress != bitRow->nByteAddress) continue;
                SfrNode bit;
                bit.name = FixedText(bitRow->szName);
                bit.row = i;
                bit.bit = static_cast<int>(bitRow->nBit);
                reg.children.push_back(std::move(bit));
                // Leaves the register loop but not the group loop, so a bit hangs below the first
                // matching register of each group that has one.
                break;
            }
        }
    }
    return groups;
}

SfrReading ReadSfrRow(const _SfrViewItem& row, const SfrDriverCall& call) {
    SfrReading reading;
    std::uint8_t valid[8] = {};
    _DriverCallBlock block{};
    block.nCount = static_cast<std::uint32_t>(SfrValueWidth(row.nType));
    block.nAddress = row.nAddress;
    block.nType = row.nType;
    block.pData = reading.data;
    block.pValid = valid;
    // Needs a callback, a non-zero result and the first valid flag; the flags of further bytes are
    // not looked at.
    reading.counts = call && call(kRead_SFR, block) != 0 && valid[0] == 1;
    return reading;
}

bool WriteSfrByte(const _SfrViewItem& row, std::uint8_t value, const SfrDriverCall& call) {
    // The value goes into byte 0 and the other bytes are zero.
    std::uint8_t data[8] = {value};
    _DriverCallBlock block{};
    block.nCount = static_cast<std::uint32_t>(SfrValueWidth(row.nType));
    block.nAddress = row.nAddress;
    block.nType = row.nType;
    block.pData = data;
    block.pValid = nullptr;
    return call && call(kWrite_SFR, block) != 0;
}

std::string SfrListValueText(const SfrReading& reading, int width) {
    return width == 1 && reading.counts ? Hex(reading.data[0], 2) : "??";
}

int SfrListBitImage(const SfrReading& reading, int width, int column) {
    if (width != 1 || !reading.counts || column < 0 || column > 7) return SFR_IMAGE_UNKNOWN;
    // Column 0 is bit 7. For A5 (1010 0101), column 0 shifts by 7 and gives 1, column 1 shifts by
    // 6 and gives 0.
    return (reading.data[0] >> (7 - column) & 1) ? SFR_IMAGE_BIT_SET : SFR_IMAGE_BIT_CLEAR;
}

std::string SfrTreeValueText(const SfrReading& reading, int typeCode) {
    switch (typeCode) {
    case 1:
        return reading.counts ? Hex(reading.data[0], 1) : "?";
    case 2:
    case 3:
        return reading.counts ? Hex(reading.data[0], 2) : "??";
    // Wider types show no text, whether or not the read counted.
    default:
        return {};
    }
}

void UpdateSfrNodeValue(SfrNode& node, const std::string& text) {
    if (EqualNoCase(text, node.value)) {
        node.changed = false;
        return;
    }
    node.changed = !node.value.empty();
    node.value = text;
}

std::optional<unsigned> ParseSfrHex(const std::string& text, int maxDigits) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    unsigned value = 0;
    int digits = 0;
    // Stops at the digit limit or the first other character: with two digits "3cF" gives 3C, and
    // "1G" gives 1. The callers' limits of 2 and 8 digits fit a 32-bit unsigned.
    for (; pos < text.size() && digits < maxDigits; ++pos, ++digits) {
        const char c = text[pos];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            break;
        value = value * 16 + d;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> SfrStepValue(int typeCode, const std::string& valueText, SfrStep step) {
    if (typeCode != SFR_TYPE_BYTE && typeCode != SFR_TYPE_BIT) return std::nullopt;
    const std::optional<unsigned> value = ParseSfrHex(valueText);
    if (!value) return std::nullopt;
    if (step == SfrStep::Zero) return std::uint8_t(0);
    // Increase and Decrease both toggle a bit.
    if (typeCode == SFR_TYPE_BIT) return std::uint8_t(*value == 0 ? 1 : 0);
    // The mask wraps within a byte: FF + 1 gives 00, and 00 - 1 gives FF.
    return std::uint8_t((step == SfrStep::Increase ? *value + 1 : *value - 1) & 0xFF);
}

std::optional<std::uint8_t> SfrEditValue(int typeCode, const std::string& editText,
                                         const std::string& valueText) {
    if (EqualNoCase(editText, valueText) || typeCode != SFR_TYPE_BYTE) return std::nullopt;
    const std::optional<unsigned> value = ParseSfrHex(editText);
    if (!value) return std::nullopt;
    return std::uint8_t(*value);
}

std::optional<std::uint8_t> SfrComboValue(const std::string& comboText, const std::string& valueText) {
    if (EqualNoCase(comboText, valueText)) return std::nullopt;
    const std::optional<unsigned> value = ParseSfrHex(comboText, 8);
    if (!value) return std::nullopt;
    // Anything above zero becomes 1, so the driver receives 0 or 1.
    return std::uint8_t(*value > 0 ? 1 : 0);
}

void RefreshSfrList(std::vector<SfrNode>& nodes, const _SfrTable* table, const SfrDriverCall& call) {
    for (SfrNode& node : nodes) {
        const _SfrViewItem* row = SfrRowAt(table, node.row);
        const SfrReading reading = row ? ReadSfrRow(*row, call) : SfrReading{};
        const int width = row ? SfrValueWidth(row->nType) : 0;
        for (int j = 0; j < 8; ++j)
            node.images[j] = SfrListBitImage(reading, width, j);
        const bool editable = width == 1 && reading.counts;
        node.edit = editable ? SfrEdit::Hex : SfrEdit::None;
        node.editDigits = editable ? 2 : 0;
        UpdateSfrNodeValue(node, SfrListValueText(reading, width));
    }
}

void RefreshSfrTree(std::vector<SfrNode>& groups, const _SfrTable* table, const SfrDriverCall& call) {
    auto refresh = [&](SfrNode& node) {
        const _SfrViewItem* row = SfrRowAt(table, node.row);
        if (!row) {
            node.edit = SfrEdit::None;
            node.editDigits = 0;
            UpdateSfrNodeValue(node, "??");
            return;
        }
        const SfrReading reading = ReadSfrRow(*row, call);
        if (row->nType == SFR_TYPE_BIT) {
            node.edit = SfrEdit::Combo;
            node.editDigits = 0;
        } else {
            // The edit kind follows the type even if the read failed; type 5, two bytes wide, gets
            // 4 digits. SfrEditValue still yields a byte for type 3 alone.
            node.edit = SfrEdit::Hex;
            node.editDigits = 2 * SfrValueWidth(row->nType);
        }
        UpdateSfrNodeValue(node, SfrTreeValueText(reading, row->nType));
    };
    // Group nodes are not refreshed themselves, so their value stays empty.
    for (SfrNode& group : groups)
        for (SfrNode& reg : group.children) {
            refresh(reg);
            for (SfrNode& bit : reg.children)
                refresh(bit);
        }
}

SfrCommandState SfrCommandUpdate(int command, int displayMode, bool hasItems, bool collapsed, int sortMode) {
    switch (command) {
    case ID_SFR_INCREASE:
    case ID_SFR_DECREASE:
    case ID_SFR_ZERO:
    case ID_DEBUG_ADD_WATCH:
        return {hasItems, false};
    case ID_SFR_DISPLAY_LIST:
        return {true, displayMode == SFR_MODE_LIST};
    case ID_SFR_EXPAND_ALL:
        // Expand and shrink exclude each other through the collapsed flag, and both are off for an
        // empty list.
        return {collapsed && hasItems, false};
    case ID_SFR_SHRINK_ALL:
        return {!collapsed && hasItems, false};
    case ID_SFR_TAXIS_LETTER:
        return {true, sortMode == SFR_SORT_NAME};
    case ID_SFR_TAXIS_ADDR:
        return {true, sortMode == SFR_SORT_ADDRESS};
    default:
        return {};
    }
}
