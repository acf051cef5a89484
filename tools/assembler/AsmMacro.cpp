// The macro processor: MACRO/ENDM definitions with parameters and LOCAL
// names, macro calls, REPT, IRP and IRPC blocks and EXITM. Bodies are not
// copied: a definition remembers where its body starts in the source buffer,
// and an expansion reads those lines again through the line loop, with names
// replaced by the operand evaluator (see substitution()).
#include "tools/assembler/AsmAssembler.h"
#include "tools/assembler/AsmMessages.h"
#include "tools/assembler/AsmWordTable.h"

#include "platform/core/Gbk.h"

#include <cstdio>
#include <strings.h>

namespace qas {
namespace {

// Limit on levels_, which holds running expansions and the definition or block being recorded
// alike. It is tested before a frame is pushed: with 8 levels open one more is accepted, with 9
// the statement gets kErrNesting.
constexpr size_t kMaxLevels = 9;
// Shares AsmToken::value with the kMac codes below, so it must differ from all of them;
// macroWord() and recordLine() tell a call from a directive by this value alone.
constexpr int kMacroCall = 1; // token value of a macro name

struct MacroWordEntry {
    const char* name;
    int code;
};

const MacroWordEntry kMacroWords[] = {
    {"ENDM", kMacEndm},   {"EXITM", kMacExitm}, {"IRP", kMacIrp},   {"IRPC", kMacIrpc},
    {"LOCAL", kMacLocal}, {"MACRO", kMacMacro}, {"REPT", kMacRept},
};

// Removes blanks at the end only, so that those between an IRPC text and its comment do not become
// items.
std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

// The table is built on the first call and only read afterwards. On a miss `out` is left
// untouched, so a caller can go on to another lookup with the same token.
bool CAsmAssembler::lookupMacroWord(const std::string& word, AsmToken& out) {
    static const AsmWordTable<int, 16> table = [] {
        AsmWordTable<int, 16> t;
        for (const auto& w : kMacroWords)
            t.add(w.name, w.code);
        return t;
    }();
    const int* code = table.find(word);
    if (!code) return false;
    out.clearFields();
    out.cls = kClsMacro;
    out.type = kReserved;
    out.value = *code;
    out.known = true;
    return true;
}

// Compares without regard to case. The frames are owned through unique_ptr, so a returned pointer
// stays good when macros_ grows; null means no such macro.
AsmMacroFrame* CAsmAssembler::findMacro(const std::string& name) {
    for (auto& m : macros_)
        if (strcasecmp(m->name.c_str(), name.c_str()) == 0) return m.get();
    return nullptr;
}

// Keeps the word in out.text, because the token carries no pointer to the frame: macroWord() has
// to look the macro up again by that text.
bool CAsmAssembler::lookupMacroName(const std::string& word, AsmToken& out) {
    if (!findMacro(word)) return false;
    out.clearFields();
    out.cls = kClsMacro;
    out.type = kReserved;
    out.value = kMacroCall;
    out.text = word;
    return true;
}

// Searches from the innermost level outwards, so an inner parameter hides an outer one of the same
// name, and at one level parameters come before LOCAL names. Unlike macro names, these are
// compared with case. True with an empty text is a real match: an argument that was not given
// replaces its name with nothing.
bool CAsmAssembler::substitution(const std::string& name, std::string& text) {
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
        for (const auto& [param, value] : (*it)->params) {
            if (param == name) {
                text = value;
                return true;
            }
        }
        for (const auto& [local, generated] : (*it)->locals) {
            if (local == name) {
                text = generated;
                return true;
            }
        }
    }
    return false;
}

// Expects curPos_ to stand already behind the defining line, since that position becomes the start
// of the body. A macro must come here in pass 1, where macros_ takes ownership; macroDefinition()
// deals with pass 2 itself. A repeat block is held in recordOwned_ until its ENDM. One slot is
// enough, as blocks met while recording are merely counted by recordLine().
int CAsmAssembler::startRecording(std::unique_ptr<AsmMacroFrame> frame) {
    frame->buffer = curBuffer_;
    frame->bodyStart = curPos_;
    frame->defLine = lineCounter_;
    // Taken before the frame is moved away; levels_ and recordFrame_ only borrow it.
    AsmMacroFrame* f = frame.get();
    if (frame->kind == AsmMacroFrame::Macro) {
        if (pass_ == 1) macros_.push_back(std::move(frame));
    } else {
        recordOwned_ = std::move(frame);
    }
    levels_.push_back(f);
    recordFrame_ = f;
    recordDepth_ = 0;
    recording_ = true;
    return 0;
}

// Reads "name, name, ..." up to the end of the statement (the line's end or
// a ";" comment) into `names`; a reserved word ends the list. Returns 0 or an
// error number.
static int readNameList(CAsmExpression& e, std::vector<std::string>& names,
                        bool (*reserved)(void*, const std::string&), void* ctx) {
    // The end of the statement is accepted wherever a name could start, so an empty list is valid
    // and "A,B," gives A and B. On an error the names read so far stay in `names`.
    for (;;) {
        std::string word;
        size_t s, end;
        bool str, eol;
        if (int rc = e.readTokenText(word, s, end, str, eol)) return rc;
        if (eol || (!str && word == ";")) return 0;
        if (str || word.empty() || !IsNameStart((unsigned char)word[0]) || reserved(ctx, word))
            return kErrSyntax;
        names.push_back(word);
        std::string sep;
        if (int rc = e.readTokenText(sep, s, end, str, eol)) return rc;
        if (eol || (!str && sep == ";")) return 0;
        if (sep != ",") return kErrSyntax;
    }
}

// Pass 1 creates the frame and records the body's position; pass 2 finds that frame again and
// walks over the body without building a new one. Errors are reported through addError() and give
// 0, and since recording_ is then not switched on, the lines that follow are not treated as a
// body.
int CAsmAssembler::macroDefinition(const AsmToken& name) {
    stmtClass_ = kStmtNone;
    if (levels_.size() >= kMaxLevels) {
        addError(kErrNesting);
        return 0;
    }
    AsmMacroFrame* existing = findMacro(name.text);
    if (pass_ == 2) {
        if (!existing || existing->defLine != lineCounter_) {
            addError(kErrRedefined);
            return 0;
        }
        // The level is pushed although nothing is stored, because endmLine() pops one for every
        // recorded macro.
        levels_.push_back(existing);
        recordFrame_ = existing;
        recordDepth_ = 0;
        recording_ = true;
        return 0;
    }
    if (existing || findSymbol(name.text) >= 0) {
        addError(kErrRedefined);
        return 0;
    }
    auto frame = std::make_unique<AsmMacroFrame>();
    frame->kind = AsmMacroFrame::Macro;
    frame->name = name.text;
    // The names are read as plain text, not as evaluated tokens, so a token already looked at is
    // dropped and reading goes on from its text position.
    haveLook_ = false;
    pos_ = readPosition();
    std::vector<std::string> names;
    // It captures nothing, as readNameList() takes a plain function pointer; the assembler travels
    // in the context argument instead.
    auto isReserved = [](void* self, const std::string& w) {
        AsmToken t;
        return static_cast<CAsmAssembler*>(self)->lookupReserved(w, t) ||
               static_cast<CAsmAssembler*>(self)->lookupMacroWord(w, t);
    };
    if (int rc = readNameList(*this, names, isReserved, this)) {
        addError(rc);
        return 0;
    }
    for (auto& n : names)
        frame->params.emplace_back(n, "");
    return startRecording(std::move(frame));
}

// Assembles nothing: it looks at the first words of a body line just to find the ENDM that belongs
// to the recording. Nested MACRO, REPT, IRP and IRPC raise recordDepth_ and their ENDMs lower it.
// For a body holding one REPT the depth goes 0, 1, 0, and the next ENDM closes the recording.
int CAsmAssembler::recordLine(const AsmToken& first) {
    stmtClass_ = kStmtNone;
    AsmToken t = first;
    if (t.cls == kClsValue && (t.newName || t.symbol >= 0 || t.undefined)) {
        // "name:" or "name MACRO"
        consume();
        AsmToken second;
        if (nextToken(second)) return 0;
        if (second.cls == kClsMacro && second.value == kMacMacro) {
            ++recordDepth_;
            return 0;
        }
        if (!second.isOp(kOpColon)) return 0;
        consume();
        // After a label the next token takes the place of the first, so "L1: REPT 3" counts as a
        // nested block too.
        if (nextToken(t)) return 0;
    } else if (t.cls == kClsMacro && t.value == kMacroCall) {
        // A name that is already a macro arrives as a macro token instead of a value, for instance
        // a nested definition whose name is known by now. It must be counted like a new one, or
        // its ENDM would close the outer body.
        consume();
        AsmToken second;
        if (nextToken(second) == 0 && second.cls == kClsMacro && second.value == kMacMacro) ++recordDepth_;
        return 0;
    }
    if (t.cls != kClsMacro) return 0;
    switch (t.value) {
    case kMacRept:
    case kMacIrp:
    case kMacIrpc:
        ++recordDepth_;
        return 0;
    case kMacLocal: {
        AsmMacroFrame* f = recordFrame_;
        if (recordDepth_ != 0 || f->localsTaken || lineCounter_ != f->defLine + 1) return 0;
        consume();
        f->localsTaken = true;
        if (pass_ == 2 && f->kind == AsmMacroFrame::Macro) {
            f->bodyStart = curPos_;
            return 0;
        }
        haveLook_ = false;
        pos_ = readPosition();
        std::vector<std::string> names;
        auto isReserved = [](void* self, const std::string& w) {
            AsmToken tok;
            return static_cast<CAsmAssembler*>(self)->lookupReserved(w, tok) ||
                   static_cast<CAsmAssembler*>(self)->lookupMacroWord(w, tok);
        };
        if (int rc = readNameList(*this, names, isReserved, this)) {
            addError(rc);
            return 0;
        }
        // The generated names stay empty here; giveLocalNames() fills them before each run of the
        // body.
        f->locals.clear();
        for (auto& n : names)
            f->locals.emplace_back(n, "");
        // Moves the start past the LOCAL line, so that expansions begin with the line after it.
        f->bodyStart = curPos_;
        return 0;
    }
    case kMacEndm:
        if (recordDepth_ > 0) {
            --recordDepth_;
            return 0;
        }
        return endmLine();
    default:
        return 0;
    }
}

// Closes the recording. A macro waits for its calls, while a repeat block runs at once from its
// ENDM line.
int CAsmAssembler::endmLine() {
    AsmMacroFrame* f = recordFrame_;
    recordFrame_ = nullptr;
    recording_ = false;
    if (f->kind == AsmMacroFrame::Macro) {
        levels_.pop_back();
        return 0;
    }
    // Moved out before the block runs, because a block inside its body needs recordOwned_ for its
    // own recording. The level is popped as well, since runBody() pushes the same frame again.
    std::unique_ptr<AsmMacroFrame> owned = std::move(recordOwned_);
    levels_.pop_back();
    return runRepeat(std::move(owned));
}

void CAsmAssembler::giveLocalNames(AsmMacroFrame& frame) {
    for (auto& [local, generated] : frame.locals) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "??%04X", nameCounter_ & 0xFFFF);
        generated = buf;
        ++nameCounter_;
    }
}

// Runs the body once by sending its source lines through runLines(), then puts the reading
// position and the line state back for the caller. Parameter values and LOCAL names must be set
// beforehand. levels_ borrows the frame during the run, so the caller has to keep it alive.
int CAsmAssembler::runBody(AsmMacroFrame& frame) {
    int savedBuffer = curBuffer_;
    size_t savedPos = curPos_;
    bool savedFromMacro = lineFromMacro_;
    bool savedExpansion = inExpansion_;
    int savedCondLevel = condLevel_;
    bool savedSkipping = skipping_;
    inExpansion_ = true;
    levels_.push_back(&frame);
    // A copy, so that bodyStart is still right for the next repetition.
    size_t pos = frame.bodyStart;
    int rc = runLines(frame.buffer, pos, true);
    levels_.pop_back();
    // An IF left open by EXITM (or by the body) ends with the expansion.
    if (condLevel_ > savedCondLevel) {
        // If one IF was open outside and EXITM came under a second, the level returns from 2 to 1
        // and skipping_ to what it was at the call.
        condLevel_ = savedCondLevel;
        skipping_ = savedSkipping;
    }
    // Cleared here so that the stop ends this body alone and an enclosing expansion goes on.
    stopExpansion_ = false;
    inExpansion_ = savedExpansion;
    curBuffer_ = savedBuffer;
    curPos_ = savedPos;
    lineFromMacro_ = savedFromMacro;
    return rc;
}

// Runs the recorded block once per count or item; a count of 0 or an empty IRPC text runs nothing.
// The source line is listed and collected before the body, which keeps listing and line records in
// source order. macroLine_ and consumed_ are set first, because collectStatement() recognises a
// line without code by them.
int CAsmAssembler::runRepeat(std::unique_ptr<AsmMacroFrame> frame) {
    stmtClass_ = kStmtMacro;
    macroLine_ = true;
    consumed_ = true;
    if (pass_ == 2 && !lineFromMacro_) {
        listLine(false);
        collectStatement();
        listErrors();
    }
    size_t reps = frame->kind == AsmMacroFrame::Rept ? frame->count : frame->items.size();
    // EXITM marks the frame as exited, which drops the remaining repetitions and not just the
    // current one.
    for (size_t i = 0; i < reps && !frame->exited && !endSeen_; ++i) {
        if (frame->kind != AsmMacroFrame::Rept && !frame->params.empty())
            frame->params[0].second = frame->items[i];
        giveLocalNames(*frame);
        int rc = runBody(*frame);
        // Numbers above 80 are the fatal ones (see isFatal()); they end the run, anything lower
        // does not.
        if (rc > 80) return rc;
    }
    // The body's statements use the same flag, so it is set again for the block's own line.
    consumed_ = true;
    return 0;
}

// Cuts the arguments straight from the line's text at commas, up to the first ";". With three
// parameters, "12,R0 ;x" gives "12", "R0 " with its blank, and an empty third; arguments beyond
// the last parameter are ignored. The call works on its own frame, so a nested call of the same
// macro cannot disturb it, and an EXITM never marks the definition as exited.
int CAsmAssembler::callMacro(const AsmMacroFrame& def, size_t argsPos) {
    if (levels_.size() >= kMaxLevels) {
        addError(kErrNesting);
        return 0;
    }
    stmtClass_ = kStmtMacro;
    macroLine_ = true;
    // Each call gets its own copy: arguments not given are empty.
    AsmMacroFrame call = def;
    for (auto& p : call.params)
        p.second.clear();
    size_t p = argsPos;
    for (auto& param : call.params) {
        while (p < line_.size() && line_[p] == ' ')
            ++p;
        if (p >= line_.size() || line_[p] == ';') break;
        size_t comma = line_.find(',', p);
        size_t semi = line_.find(';', p);
        // A comma behind the ";" belongs to the comment, so this is the last argument.
        if (comma == std::string::npos || (semi != std::string::npos && semi < comma)) {
            param.second = line_.substr(p, (semi == std::string::npos ? line_.size() : semi) - p);
            break;
        }
        param.second = line_.substr(p, comma - p);
        p = comma + 1;
    }
    consumed_ = true;
    if (pass_ == 2 && !lineFromMacro_) {
        listLine(false);
        collectStatement();
        listErrors();
    }
    giveLocalNames(call);
    int rc = runBody(call);
    consumed_ = true;
    return rc > 80 ? rc : 0;
}

// Carries out a statement that starts with a macro word or a macro's name. Definitions and blocks
// merely start a recording here; calls are expanded before this returns.
int CAsmAssembler::macroWord(const AsmToken& first, const AsmToken* label) {
    switch (first.value) {
    case kMacroCall: {
        AsmMacroFrame* def = findMacro(first.text);
        AsmToken next;
        // A known name followed by MACRO is a definition, not a call. This is the usual way in
        // during pass 2, when pass 1 has already registered the macro.
        if (nextToken(next) == 0 && next.cls == kClsMacro && next.value == kMacMacro) {
            consume();
            AsmToken name = first;
            return macroDefinition(name);
        }
        if (!def) {
            addError(kErrUnknownInstruction);
            return 0;
        }
        size_t argsPos = readPosition();
        haveLook_ = false;
        return callMacro(*def, argsPos);
    }
    case kMacRept: {
        context_ = kCtxDirective;
        AsmToken v;
        if (int rc = evalExpression(v, 0)) {
            addError(rc);
            return 0;
        }
        if (v.isRegister()) {
            addError(kErrIllegalFactor);
            return 0;
        }
        if (v.relocatable()) {
            addError(kErrAbsoluteRequired);
            return 0;
        }
        if (!lineMustEnd()) return 0;
        if (levels_.size() >= kMaxLevels) {
            addError(kErrNesting);
            return 0;
        }
        auto frame = std::make_unique<AsmMacroFrame>();
        frame->kind = AsmMacroFrame::Rept;
        // The count is the low 16 bits of the value: -1 repeats 65535 times, 65536 not at all.
        frame->count = uint32_t(v.value) & 0xFFFF;
        stmtClass_ = kStmtMacro;
        macroLine_ = true;
        return startRecording(std::move(frame));
    }
    case kMacIrp:
    case kMacIrpc: {
        bool irpc = first.value == kMacIrpc;
        haveLook_ = false;
        pos_ = readPosition();
        std::string param;
        size_t s, e;
        bool str, eol;
        // The block's parameter may be any name, a reserved word included (IRPC C,...).
        if (readTokenText(param, s, e, str, eol) || str || eol || param.empty() ||
            !IsNameStart((unsigned char)param[0])) {
            addError(kErrSyntax);
            return 0;
        }
        while (pos_ < line_.size() && line_[pos_] == ' ')
            ++pos_;
        if (pos_ >= line_.size() || line_[pos_] != ',') {
            addError(kErrSyntax);
            return 0;
        }
        ++pos_;
        while (pos_ < line_.size() && line_[pos_] == ' ')
            ++pos_;
        auto frame = std::make_unique<AsmMacroFrame>();
        frame->kind = irpc ? AsmMacroFrame::Irpc : AsmMacroFrame::Irp;
        frame->params.emplace_back(param, "");
        if (!irpc) {
            if (pos_ >= line_.size() || line_[pos_] != '<') {
                addError(kErrMissingOpen);
                return 0;
            }
            size_t close = line_.find('>', pos_);
            size_t semi = line_.find(';', pos_);
            // A ">" behind a ";" is part of the comment and does not close the list.
            if (close == std::string::npos || (semi != std::string::npos && semi < close)) {
                addError(kErrMissingClose);
                return 0;
            }
            // Items are kept as written, blanks and empty ones included: "<1,,3>" gives "1", ""
            // and "3", and "<>" gives one empty item, so the block runs once.
            std::string list = line_.substr(pos_ + 1, close - pos_ - 1);
            size_t start = 0;
            for (;;) {
                size_t comma = list.find(',', start);
                frame->items.push_back(
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            pos_ = close + 1;
            if (!lineMustEnd()) return 0;
        } else {
            // The search starts one character late, so a ";" standing first is taken as an item
            // rather than as a comment.
            size_t semi = pos_ + 1 <= line_.size() ? line_.find(';', pos_ + 1) : std::string::npos;
            std::string text =
                trimRight(line_.substr(pos_, semi == std::string::npos ? std::string::npos : semi - pos_));
            // Each character is one item; a two-byte character is one character.
            for (size_t i = 0; i < text.size();) {
                const size_t length = kiv::GbkCharLength(text, i);
                frame->items.push_back(text.substr(i, length));
                i += length;
            }
            pos_ = line_.size();
        }
        if (levels_.size() >= kMaxLevels) {
            addError(kErrNesting);
            return 0;
        }
        stmtClass_ = kStmtMacro;
        macroLine_ = true;
        return startRecording(std::move(frame));
    }
    case kMacEndm:
        if (inExpansion_ && !levels_.empty()) {
            // The body's own ENDM ends the expansion; it is not counted as a line.
            stopExpansion_ = true;
            consumed_ = true;
            --lineCounter_;
            return 0;
        }
        addError(kErrSyntax);
        return 0;
    case kMacExitm:
        if (!lineMustEnd()) return 0;
        if (!inExpansion_ || levels_.empty()) {
            addError(kErrSyntax);
            return 0;
        }
        // Marks the innermost level only: EXITM in a REPT inside a macro ends the REPT, and the
        // macro continues after it.
        levels_.back()->exited = true;
        stopExpansion_ = true;
        return 0;
    case kMacLocal:
        return 0; // LOCAL away from the head of a body is passed over
    case kMacMacro:
    default:
        addError(kErrSyntax);
        return 0;
    }
}

} // namespace qas
