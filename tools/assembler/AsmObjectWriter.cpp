// The object writer: collects pass 2's code into content, fixup and
// line-number records, and writes the relocatable OMF-51 module at the end.
#include "tools/assembler/AsmAssembler.h"
#include "tools/assembler/AsmMessages.h"

#include "platform/core/FileSystem.h"
#include "tools/omf51/OmfRecords.h"

#include <cstdio>

namespace qas {
namespace {

// Tested between statements and between definition entries. The 122 bytes up to kMaxContents leave
// room for what is added before the next test.
constexpr size_t kSplitAt = 898;      // a buffer holding more starts new records
// 1,020 content bytes, one type byte, two length bytes and one checksum byte make 1,024.
constexpr size_t kMaxContents = 1020; // 1,024-byte record buffer: frame and checksum included

} // namespace

// Moves the open records into image_. The fixups come right after the content they patch, because
// an OMF-51 fixup record refers to the content record before it. Calling this with nothing open
// does nothing, so writeObject() can call it at the end in any case.
void CAsmAssembler::flushRecords() {
    if (!recordsOpen_) return;
    recordsOpen_ = false;
    if (contentRec_.contentSize() <= 3) return; // no data bytes: neither the fixups nor the lines are written
    contentRec_.appendTo(image_);
    if (!fixupRec_.empty()) fixupRec_.appendTo(image_);
    // One byte is just the kind written by startRecords(), so there are no line entries.
    if (lineRec_.contentSize() > 1) lineRec_.appendTo(image_);
}

// Opens a content, a fixup and a line record together at curSeg_ and loc_. The content starts with
// three bytes, segment and 16-bit offset, and the line record with one; the size tests in
// flushRecords() and collectStatement() count on these lengths.
void CAsmAssembler::startRecords() {
    flushRecords();
    contentRec_.clear();
    contentRec_.u8(curSeg_).u16(uint16_t(loc_));
    fixupRec_.clear();
    lineRec_.clear();
    lineRec_.u8(omf51::kDebugLines);
    contentOffset_ = loc_;
    recordsOpen_ = true;
}

// Adds one statement's bytes, fixups and line entry to the open records. loc_ must still be the
// address of the statement's first byte. Once an error has been reported nothing more is
// collected.
void CAsmAssembler::collectStatement() {
    if (errorCount_ > 0 || !errors_.empty()) return;
    bool lineOnly = code_.empty() && macroLine_ && consumed_; // a macro call, or the ENDM running a block
    if (code_.empty() && !lineOnly)
        return; // a statement without code leaves the records (and a pending new-record request) alone
    auto sizes = [&] {
        return contentRec_.contentSize() + 3 > kSplitAt || fixupRec_.contentSize() + 3 > kSplitAt ||
               lineRec_.contentSize() + 3 > kSplitAt;
    };
    // A content record has a single start offset, so its bytes must follow on without a gap.
    // Opened at 100H with a content size of 8 it holds five data bytes, and only a statement at
    // 105H in the same segment may join it.
    bool contiguous = recordsOpen_ && contentRec_.contents()[0] == curSeg_ &&
                      contentOffset_ + (contentRec_.contentSize() - 3) == loc_;
    if (newContent_ || !contiguous || sizes()) {
        newContent_ = false;
        startRecords();
    }
    // Lines that run a macro or block are entered even without debug output. Instructions need it,
    // and count only when they stand in the main source, not in an include file or an expansion.
    bool lineEntry =
        lineOnly || (debug_ && stmtClass_ == kStmtInstruction && !lineFromMacro_ && includeLevel_ == 0);
    if (lineEntry) {
        lineRec_.u8(curSeg_).u16(uint16_t(loc_)).u16(uint16_t(fileLine_));
    }
    // Bytes go in units: one byte, or the two bytes a WORD/INBLOCK fixup patches,
    // so that a statement too long for one record is split between fixups.
    size_t i = 0;
    while (i < code_.size()) {
        size_t unit = 1;
        size_t entries = 0;
        for (const auto& f : fixups_) {
            if (f.position == i) {
                ++entries;
                unit = std::max(unit, omf51::fixupWidth(f.type));
            }
        }
        // Keeps a fixup on the last byte from reaching past the end of the code.
        unit = std::min(unit, code_.size() - i);
        // Tested before anything is written, so that a unit's bytes and all its fixups end up in
        // the same pair of records. A three-byte statement with a two-byte fixup at position 1
        // goes out as byte 0, then bytes 1 and 2 together.
        if (contentRec_.contentSize() + unit > kMaxContents ||
            fixupRec_.contentSize() + omf51::kFixupEntrySize * entries > kMaxContents) {
            uint32_t saved = loc_;
            // startRecords() takes its offset from loc_, so loc_ is moved to the unit for the call
            // and put back, as the fixups below still count from the statement's start.
            loc_ = saved + uint32_t(i);
            startRecords();
            loc_ = saved;
        }
        for (size_t k = 0; k < unit; ++k)
            contentRec_.u8(code_[i + k]);
        for (const auto& f : fixups_) {
            if (f.position == i) {
                omf51::FixupEntry e;
                // Counted from the record's first data byte, not from the segment. For a statement
                // at 200H split at byte 4 the new record starts at 204H, and a fixup at position 5
                // gets location 1.
                e.location = uint16_t(loc_ + f.position - contentOffset_);
                e.type = f.type;
                e.block = f.block;
                e.id = f.id;
                e.offset = f.offset;
                omf51::appendEntry(fixupRec_, e);
            }
        }
        i += unit;
    }
}

// Builds the whole module in memory: header, definitions, debug records, the collected image, end
// record. It goes to a temporary file that is renamed at the end, so a failed write does not leave
// a partial object under the final name. Returns 0 or a fatal message number.
int CAsmAssembler::writeObject() {
    std::string tmp = temporaryPath(objectPath_);
    FILE* f = kiv::SysFopen(tmp, "wb");
    if (!f) return kFatalCantCreate;
    flushRecords();

    std::vector<uint8_t> out;
    omf51::ModuleHeader header{moduleName_, omf51::kTranslatorRelocatable};
    auto h = omf51::encode(header);
    out.insert(out.end(), h.begin(), h.end());

    // Definition records, split once they grow past the limit.
    auto emitSplit = [&](uint8_t type, auto&& fill, uint8_t prefix, bool withPrefix) {
        omf51::RecordWriter w(type);
        if (withPrefix) w.u8(prefix);
        // The length with only the prefix in place; a record that never grows past it has no
        // entries and is not written.
        size_t base = w.contentSize();
        fill(w, [&] {
            // Called after a complete entry, so a split falls between entries, and the prefix is
            // repeated because each record is read on its own.
            if (w.contentSize() + 3 > kSplitAt) {
                w.appendTo(out);
                w.clear();
                if (withPrefix) w.u8(prefix);
            }
        });
        if (w.contentSize() > base) w.appendTo(out);
    };

    emitSplit(
        omf51::kSegmentDefinitions,
        [&](omf51::RecordWriter& w, auto&& check) {
            for (const auto& a : absSegments_) {
                if (a.size == 0) continue;
                omf51::appendEntry(w, omf51::SegmentDefinition{0, a.type, 0, a.base, uint16_t(a.size), ""});
                check();
            }
            // A relocatable segment's symbol holds the segment's size as its value; a size of 0 is
            // also marked in the info byte.
            for (int idx : segments_) {
                const AsmSymbol& s = symbols_[idx];
                omf51::SegmentDefinition d{s.segment, s.symType(), 0, 0, s.value, s.name};
                d.setRelocationCode(s.relocation());
                if (s.value == 0) d.info |= omf51::kSegInfoEmpty;
                omf51::appendEntry(w, d);
                check();
            }
        },
        0, false);

    emitSplit(
        omf51::kExternalDefinitions,
        [&](omf51::RecordWriter& w, auto&& check) {
            for (size_t i = 0; i < externals_.size(); ++i) {
                const AsmSymbol& s = symbols_[externals_[i]];
                // The id is the position in externals_, so changing that order changes the ids;
                // its single byte holds 0 to 255.
                omf51::appendEntry(w, omf51::ExternalDefinition{2, uint8_t(i), s.symType(), s.name});
                check();
            }
        },
        0, false);

    emitSplit(
        omf51::kPublicDefinitions,
        [&](omf51::RecordWriter& w, auto&& check) {
            for (int idx : publics_) {
                const AsmSymbol& s = symbols_[idx];
                omf51::appendEntry(w, omf51::PublicDefinition{s.segment, s.symType(), s.value, s.name});
                check();
            }
        },
        0, false);

    if (debug_) {
        auto scope = omf51::encode(omf51::ScopeDefinition{omf51::kScopeModuleBegin, moduleName_});
        out.insert(out.end(), scope.begin(), scope.end());
        // Keeps only the file name, with either kind of slash as separator.
        size_t cut = displayPath_.find_last_of("/\\");
        auto src = omf51::encode(
            omf51::SourceName{cut == std::string::npos ? displayPath_ : displayPath_.substr(cut + 1)});
        out.insert(out.end(), src.begin(), src.end());

        emitSplit(
            omf51::kDebugItems,
            [&](omf51::RecordWriter& w, auto&& check) {
                for (int idx : segments_) {
                    const AsmSymbol& s = symbols_[idx];
                    // The offset is 0 because a segment symbol's value is a size, not an address.
                    omf51::appendEntry(w, omf51::DebugSymbol{s.segment, s.symType(), 0, s.name});
                    check();
                }
            },
            omf51::kDebugSegments, true);
        emitSplit(
            omf51::kDebugItems,
            [&](omf51::RecordWriter& w, auto&& check) {
                for (int idx : publics_) {
                    const AsmSymbol& s = symbols_[idx];
                    omf51::appendEntry(w, omf51::DebugSymbol{s.segment, s.symType(), s.value, s.name});
                    check();
                }
            },
            omf51::kDebugPublics, true);
        emitSplit(
            omf51::kDebugItems,
            [&](omf51::RecordWriter& w, auto&& check) {
                for (int idx : sortedSymbols()) {
                    const AsmSymbol& s = symbols_[idx];
                    // The sorted list is not limited to locals worth naming, so symbols of another
                    // kind, of reserved type or marked kNeverUsed are passed over.
                    if (s.kind != kOrdinary || s.symType() == kReserved || s.defLine == kNeverUsed) continue;
                    omf51::appendEntry(w, omf51::DebugSymbol{s.segment, s.symType(), s.value, s.name});
                    check();
                }
            },
            omf51::kDebugLocals, true);

        auto endScope = omf51::encode(omf51::ScopeDefinition{omf51::kScopeModuleEnd, moduleName_});
        out.insert(out.end(), endScope.begin(), endScope.end());
    }

    // Placed after the definitions, since content and fixups refer to segments and externals by
    // the ids given there.
    out.insert(out.end(), image_.begin(), image_.end());
    auto end = omf51::encode(omf51::ModuleEnd{moduleName_, bankMask_});
    out.insert(out.end(), end.begin(), end.end());

    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing may be what reveals a failed buffered write, so its result counts; it stands first
    // so that the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || kiv::SysRename(tmp, objectPath_) != 0) {
        kiv::SysUnlink(tmp);
        return kFatalCantWrite;
    }
    return 0;
}

} // namespace qas
