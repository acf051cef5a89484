#pragma once
// The special-function-register pane's rules without a window: which rows
// the flat list and the group tree show and in what order, the value texts
// and bit images read through the driver's Read_SFR, the changed marks, and
// the values an edit or a step command writes.
//
// Nodes keep the index of their row, never a pointer: every use looks the
// row up in the current table with its count checked (SfrRowAt), so a
// table the main program has replaced is never reached through a stale node.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "abi/CommandIds.h"
#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"

enum : int { SFR_TYPE_BIT = 1, SFR_TYPE_BYTE = 3 };
enum : int { SFR_SORT_NAME = 0, SFR_SORT_ADDRESS = 1 };
// Images of the flat list's bit columns.
enum : int { SFR_IMAGE_BIT_CLEAR = 2, SFR_IMAGE_BIT_SET = 3, SFR_IMAGE_UNKNOWN = 4 };

// Bytes of a value by the row's type-width code (0 for codes without one).
int SfrValueWidth(int typeCode);

// The row of index in the table; null when the index is out of range or the
// table has no rows.
const _SfrViewItem* SfrRowAt(const _SfrTable* table, int index);

// What the value cell offers after a read.
enum class SfrEdit { None, Hex, Combo };

struct SfrNode {
    std::string name;
    std::string value;
    bool changed = false;
    int row = -1;  // index into the table's view rows; -1 for a group
    int order = 0; // group nodes: the group's order value
    int bit = -1;  // bit nodes of the tree: the bit number
    // Flat list: the images of the bit columns, bits 7 down to 0.
    int images[8] = {SFR_IMAGE_UNKNOWN, SFR_IMAGE_UNKNOWN, SFR_IMAGE_UNKNOWN, SFR_IMAGE_UNKNOWN,
                     SFR_IMAGE_UNKNOWN, SFR_IMAGE_UNKNOWN, SFR_IMAGE_UNKNOWN, SFR_IMAGE_UNKNOWN};
    SfrEdit edit = SfrEdit::None;
    int editDigits = 0; // hexadecimal digits of a Hex edit
    std::vector<SfrNode> children;
};

// The flat list: every byte register in sort order.
std::vector<SfrNode> BuildSfrList(const _SfrTable* table, int sortMode);
// The group tree: groups in their order, registers in sort order, and below
// each register its bit registers. An empty table gives an empty tree.
std::vector<SfrNode> BuildSfrTree(const _SfrTable* table, int sortMode);

// Inserts a register node before the first node that sorts after it.
void InsertSfrNodeSorted(std::vector<SfrNode>& nodes, SfrNode node, int sortMode, const _SfrTable* table);
// Inserts a group node after the last group with a smaller order value.
void InsertSfrGroup(std::vector<SfrNode>& groups, SfrNode group);

// One Read_SFR call: the export's result, and whether the read counts
// (non-zero result and the first valid flag set), with the bytes read.
struct SfrReading {
    bool counts = false;
    std::uint8_t data[8] = {};
};
// Calls the driver export by name with a call block; returns its result.
using SfrDriverCall = std::function<long(const char* exportName, _DriverCallBlock& block)>;
SfrReading ReadSfrRow(const _SfrViewItem& row, const SfrDriverCall& call);
bool WriteSfrByte(const _SfrViewItem& row, std::uint8_t value, const SfrDriverCall& call);

// Value text of a flat-list node ("%02X" or "??") and its bit column j
// (0 .. 7 for bits 7 down to 0).
std::string SfrListValueText(const SfrReading& reading, int width);
int SfrListBitImage(const SfrReading& reading, int width, int column);
// Value text of a tree node by its row's type code.
std::string SfrTreeValueText(const SfrReading& reading, int typeCode);

// Puts a freshly read text into a node: a differing text (ignoring case) is
// marked changed unless the node had no text yet; an equal one is unmarked.
void UpdateSfrNodeValue(SfrNode& node, const std::string& text);

// Reads up to maxDigits hexadecimal digits (leading blanks skipped); nullopt when
// there is no digit.
std::optional<unsigned> ParseSfrHex(const std::string& text, int maxDigits = 2);

enum class SfrStep { Increase, Decrease, Zero };
// The value a step command writes to a row showing valueText; nullopt when
// nothing is written (other types, unreadable text).
std::optional<std::uint8_t> SfrStepValue(int typeCode, const std::string& valueText, SfrStep step);
// The byte an in-place edit writes; nullopt when unchanged, not a byte
// register or not hexadecimal.
std::optional<std::uint8_t> SfrEditValue(int typeCode, const std::string& editText,
                                         const std::string& valueText);
// The bit a drop-down choice writes; nullopt when unchanged or not hexadecimal.
std::optional<std::uint8_t> SfrComboValue(const std::string& comboText, const std::string& valueText);

// Reads every node's value again: the flat list's byte texts, bit images and
// edits, or the tree's registers and bits. A node whose row is gone from the
// table shows as unreadable.
void RefreshSfrList(std::vector<SfrNode>& nodes, const _SfrTable* table, const SfrDriverCall& call);
void RefreshSfrTree(std::vector<SfrNode>& groups, const _SfrTable* table, const SfrDriverCall& call);

// The pane's commands.
enum : int {
    ID_SFR_INCREASE = 32950,
    ID_SFR_DECREASE = 32951,
    ID_SFR_ZERO = 32952,
    ID_SFR_DISPLAY_LIST = 32953,
    ID_SFR_SHRINK_ALL = 32954,
    ID_SFR_EXPAND_ALL = 32955,
    ID_SFR_TAXIS_LETTER = 32956,
    ID_SFR_TAXIS_ADDR = 32957,
};
enum : int { SFR_MODE_LIST = 0, SFR_MODE_TREE = 1 };

// Whether a command may be chosen now and whether it shows a check mark.
struct SfrCommandState {
    bool enabled = false;
    bool checked = false;
};
// hasItems: the shown list has nodes; collapsed: the tree was last collapsed.
SfrCommandState SfrCommandUpdate(int command, int displayMode, bool hasItems, bool collapsed, int sortMode);
