/*
 * Reads and edits INI-style files as a list of lines with an index of sections and keys over it.
 * Lines that no edit touches keep their bytes and line ends, so comments and blank lines survive a
 * rewrite. Edits change the lines and then either patch the index or rebuild it with Reindex; the
 * two must agree on line numbers after each edit. The free functions at the end read through a
 * cache of parsed, immutable documents, checked against the file's stat data on each call. Writers
 * load the file afresh under one lock, change their own copy, replace the file and put that copy
 * into the cache.
 */
#include "platform/core/PrivateProfile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

namespace kiv {

namespace {

// '\r' counts as blank because Parse strips only the one directly before '\n'; another, or one at
// the end of the file, stays in the line's text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Working by bytes cannot split a GBK character: second bytes start at 0x40, above all these
// blanks.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The form in which names enter and are sought in both indexes, so " Name " and "NAME" meet.
// Inserting or looking up without it would miss.
std::string Fold(std::string_view s) {
    return GbkLowerAscii(Trim(s));
}

// Removes one matching pair only. A lone quote fails the size test and stays, and mixed quotes
// stay too.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A line break inside a name or value would turn into an extra line at the next Parse.
bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Declared ahead because both checks below test their line with the same parser that Reindex uses.
std::optional<std::string_view> HeaderName(std::string_view line);

// Whether "key=value" reads back as that key with that value: not as a
// comment, a section header or a key cut short at an '=' in its name.
bool KeyLineReadsBack(std::string_view key, std::string_view value) {
    // The key must come trimmed, or the position test fails. For key "a=b" and value "v" the line
    // is "a=b=v": its first '=' is at 1, not at 3, so it is refused. Key "[x" with value "y]" is
    // refused because the line would be a header.
    std::string line = std::string(key) + "=" + std::string(value);
    std::string_view t = Trim(line);
    return !HeaderName(line) && !t.empty() && t.front() != ';' && t.find('=') == key.size();
}

// Whether "[name]" reads back as a header of that name (a ']' in the name, or
// a name ending in a GBK lead byte that swallows the bracket, would not).
bool HeaderReadsBack(std::string_view name) {
    std::string line = "[" + std::string(name) + "]";
    // The result views line, so it is compared before line goes out of scope. "a]b" would read
    // back as "a" and is refused.
    auto read = HeaderName(line);
    return read && *read == name;
}

// The name of a section header line, or nothing when the line is no header.
// The closing bracket is found character by character, since ']' (0x5D) can
// be the second byte of a GBK character.
std::optional<std::string_view> HeaderName(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    for (std::size_t i = 1; i < t.size();) {
        std::size_t n = GbkCharLength(t, i);
        // Text after the bracket is ignored. The returned name is a view into the caller's line
        // and lasts only as long as that.
        if (n == 1 && t[i] == ']') return Trim(t.substr(1, i - 1));
        i += n;
    }
    return std::nullopt;
}

} // namespace

// Splits at '\n' and stores each line end beside its text, so that Serialize returns the same
// bytes even with mixed line ends. Only the last line can have an empty eol.
PrivateProfile PrivateProfile::Parse(std::string_view text) {
    PrivateProfile p;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t nl = text.find('\n', i);
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(text.substr(i));
            i = text.size();
        } else {
            std::size_t end = nl;
            if (end > i && text[end - 1] == '\r') {
                --end;
                line.eol = "\r\n";
            } else {
                line.eol = "\n";
            }
            line.text = std::string(text.substr(i, end - i));
            i = nl + 1;
        }
        p.lines_.push_back(std::move(line));
    }
    p.Reindex();
    return p;
}

std::string PrivateProfile::Serialize() const {
    std::string out;
    std::size_t total = 0;
    for (const Line& l : lines_)
        total += l.text.size() + l.eol.size();
    out.reserve(total);
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

// Rebuilds the whole index from lines_. A section runs from its header up to, but not including,
// end, which is the next header or the end of the file. All pointers from FindSection and FindKey
// are invalid afterwards.
void PrivateProfile::Reindex() {
    sections_.clear();
    sectionIndex_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& text = lines_[i].text;
        if (auto name = HeaderName(text)) {
            if (!sections_.empty()) sections_.back().end = i;
            Section s;
            s.name = std::string(*name);
            s.header = i;
            // emplace keeps an entry already there, so of two sections with the same name lookups
            // see the first; the later one still stands in sections_.
            sectionIndex_.emplace(Fold(s.name), sections_.size());
            sections_.push_back(std::move(s));
            continue;
        }
        if (sections_.empty()) continue; // lines before the first section belong to none
        std::string_view t = Trim(text);
        if (t.empty() || t.front() == ';') continue;
        Key k;
        k.line = i;
        auto eq = t.find('=');
        // A line without '=' becomes a key without a value: HasKey finds it, but Get returns
        // nothing.
        if (eq == std::string_view::npos) {
            k.name = std::string(t);
        } else {
            k.name = std::string(Trim(t.substr(0, eq)));
            k.value = std::string(Trim(t.substr(eq + 1)));
            k.hasValue = true;
        }
        Section& s = sections_.back();
        // As with sections, the first of several equal keys wins. The index is taken before
        // push_back, so it is the position the key is about to get.
        s.keyIndex.emplace(Fold(k.name), s.keys.size());
        s.keys.push_back(std::move(k));
    }
    if (!sections_.empty()) sections_.back().end = lines_.size();
}

// The pointer leads into sections_ and holds only until sections are next added or reindexed.
const PrivateProfile::Section* PrivateProfile::FindSection(std::string_view name) const {
    auto it = sectionIndex_.find(Fold(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const PrivateProfile::Key* PrivateProfile::FindKey(const Section& s, std::string_view name) const {
    auto it = s.keyIndex.find(Fold(name));
    return it == s.keyIndex.end() ? nullptr : &s.keys[it->second];
}

std::optional<std::string> PrivateProfile::Get(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    const Key* k = FindKey(*s, key);
    if (!k || !k->hasValue) return std::nullopt;
    // Quotes come off only here and in Entries; the index keeps them. A quoted value can thus
    // carry outer blanks through the trimming: k=" a " gives a with its blanks.
    return std::string(Unquote(k->value));
}

bool PrivateProfile::HasSection(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool PrivateProfile::HasKey(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    return s && FindKey(*s, key);
}

// Names come in file order, repeated ones included, although lookups reach only the first of them.
std::vector<std::string> PrivateProfile::Sections() const {
    std::vector<std::string> out;
    out.reserve(sections_.size());
    for (const Section& s : sections_)
        out.push_back(s.name);
    return out;
}

std::vector<std::string> PrivateProfile::Keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const Key& k : s->keys)
            out.push_back(k.name);
    return out;
}

// A key without '=' appears with an empty value, so here it looks the same as "key=".
std::vector<std::pair<std::string, std::string>> PrivateProfile::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    if (const Section* s = FindSection(section))
        for (const Key& k : s->keys)
            out.emplace_back(k.name, std::string(Unquote(k.value)));
    return out;
}

// Changes the first key of that name, adds the key to an existing section, or adds a new section
// at the end. All refusals come before the first change, so false leaves the document as it was.
bool PrivateProfile::Set(std::string_view sectionIn, std::string_view keyIn, std::string_view value) {
    if (HasLineBreak(sectionIn) || HasLineBreak(keyIn) || HasLineBreak(value)) return false;
    std::string_view section = Trim(sectionIn), key = Trim(keyIn);
    const Section* s = FindSection(section);
    // Names the file could not hold are refused like line breaks: what was
    // written would not read back, or would change other keys.
    const Key* existing = s ? FindKey(*s, key) : nullptr;
    // An existing key is tested under the file's spelling, since that is what gets written back.
    // The section name needs a test only when a header has to be written.
    if (!KeyLineReadsBack(existing ? std::string_view(existing->name) : key, value) ||
        (!s && !HeaderReadsBack(section)))
        return false;
    if (!s) {
        // Without a line end the new header would be glued to the last line and be lost.
        if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = "\r\n";
        lines_.push_back({"[" + std::string(section) + "]", "\r\n"});
        lines_.push_back({std::string(key) + "=" + std::string(value), "\r\n"});
        // The new section is the last one: extend the index instead of
        // rebuilding it, so a writer adding many sections stays linear.
        Section added;
        added.name = std::string(section);
        added.header = lines_.size() - 2;
        added.end = lines_.size();
        AppendKey(added, std::string(key), value, lines_.size() - 1);
        if (!sections_.empty()) sections_.back().end = added.header;
        sectionIndex_.emplace(Fold(added.name), sections_.size());
        sections_.push_back(std::move(added));
        return true;
    }
    if (const Key* found = existing) {
        // Only this line changes: update the index in place.
        Key& k = const_cast<Key&>(*found);
        // The file's spelling of the name and its line end stay, but blanks around the name and
        // '=' go: " Name = old" becomes "Name=new".
        lines_[k.line].text = k.name + "=" + std::string(value);
        // The line holds the value as given, the index holds it trimmed, just as Reindex would
        // read that line.
        k.value = std::string(Trim(value));
        k.hasValue = true;
        return true;
    }
    std::size_t after = s->header;
    for (std::size_t i = s->end; i > s->header + 1; --i) {
        if (!Trim(lines_[i - 1].text).empty()) {
            after = i - 1;
            break;
        }
    }
    // Only the last line of the file can lack a line end; the new line would otherwise run on from
    // it.
    if (lines_[after].eol.empty()) lines_[after].eol = "\r\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1),
                  Line{std::string(key) + "=" + std::string(value), "\r\n"});
    // The new line follows every key of its section; only the sections after
    // it move down a line.
    const std::size_t index = static_cast<std::size_t>(s - sections_.data());
    Section& target = sections_[index];
    AppendKey(target, std::string(key), value, after + 1);
    ++target.end;
    for (std::size_t i = index + 1; i < sections_.size(); ++i) {
        ++sections_[i].header;
        ++sections_[i].end;
        for (Key& k : sections_[i].keys)
            ++k.line;
    }
    return true;
}

// Extends the index for a line that is already in lines_. The name must be trimmed and new to the
// section, and the line must lie after the section's other keys, so that keys stays in file order.
void PrivateProfile::AppendKey(Section& s, std::string name, std::string_view value, std::size_t line) {
    Key k;
    k.name = std::move(name);
    k.value = std::string(Trim(value));
    k.hasValue = true;
    k.line = line;
    s.keyIndex.emplace(Fold(k.name), s.keys.size());
    s.keys.push_back(std::move(k));
}

// Removes only the first key of that name; a later duplicate becomes visible once the index is
// rebuilt.
bool PrivateProfile::DeleteKey(std::string_view section, std::string_view key) {
    const Section* s = FindSection(section);
    if (!s) return false;
    const Key* k = FindKey(*s, key);
    if (!k) return false;
    // Copied out because Reindex destroys the Key that k points to.
    std::size_t line = k->line;
    // The last line loses its line end with it; keep the file ending as it did.
    if (line + 1 == lines_.size() && line > 0 && lines_[line].eol.empty()) lines_[line - 1].eol.clear();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
    Reindex();
    return true;
}

// Takes the header and everything up to the next one, comments and blank lines included. A later
// section of the same name then becomes the one that lookups find.
bool PrivateProfile::DeleteSection(std::string_view section) {
    const Section* s = FindSection(section);
    if (!s) return false;
    std::size_t from = s->header, to = s->end;
    if (to == lines_.size() && from > 0 && lines_.back().eol.empty()) lines_[from - 1].eol.clear();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from),
                 lines_.begin() + static_cast<std::ptrdiff_t>(to));
    Reindex();
    return true;
}

bool PrivateProfile::DeleteAllSections() {
    if (sections_.empty()) return false;
    const std::size_t from = sections_.front().header;
    if (from > 0 && lines_.back().eol.empty()) lines_[from - 1].eol.clear();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end());
    // The lines that remain come before the first header and belong to no section, so an empty
    // index is already right without Reindex.
    sections_.clear();
    sectionIndex_.clear();
    return true;
}

bool PrivateProfile::Load(const std::string& path, PrivateProfile& out, std::string* error) {
    struct stat st {};
    // Only a missing file counts as an empty document, which lets a first write create it. Other
    // failures go on to ReadWholeFile and are reported, since treating them as empty would let a
    // following save replace the content. errno must be read right after the stat.
    if (SysStat(path, &st) != 0 && errno == ENOENT) {
        out = PrivateProfile();
        return true;
    }
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    out = Parse(text);
    return true;
}

// Goes around the cache and its write lock; EditPrivateProfile is the way that uses both.
bool PrivateProfile::Save(const std::string& path, std::string* error) const {
    return WriteFileAtomic(path, Serialize(), error);
}

// ---- cached file access ----

namespace {

// Identifies one version of a file. Device and inode change when another file is renamed into its
// place; size and time show a change made in the same file.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (SysStat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Two locks: mutex_ guards entries_ and is held briefly, writeMutex_ covers a whole load, edit and
// write. A writer takes writeMutex_ first and mutex_ inside it through Put or Forget; the reverse
// order could deadlock.
class ProfileCache {
  public:
    // Never returns null: a file that is missing, unreadable or not a regular file gives the
    // shared empty document. The file is read and parsed without the lock, so a slow read does not
    // hold up other callers; two threads may then parse the same file, and the later Put replaces
    // the earlier.
    std::shared_ptr<const PrivateProfile> Get(const std::string& path) {
        auto stamp = StampOf(path);
        if (!stamp) return Empty();
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->path == path && it->stamp == *stamp) {
                    // Moves the entry to the front without copying it, and the iterator stays
                    // valid.
                    entries_.splice(entries_.begin(), entries_, it);
                    return it->doc;
                }
            }
        }
        std::string text;
        if (!ReadWholeFile(path, text)) return Empty();
        auto doc = std::make_shared<const PrivateProfile>(PrivateProfile::Parse(text));
        // The file may have changed while it was read; a stamp taken after the
        // read that still matches proves the parse is of this version.
        if (StampOf(path) == stamp) Put(path, *stamp, doc);
        return doc;
    }

    void Put(const std::string& path, const FileStamp& stamp, std::shared_ptr<const PrivateProfile> doc) {
        std::lock_guard lock(mutex_);
        // Drops the entry for an older version, so that a path has at most one.
        entries_.remove_if([&](const Entry& e) { return e.path == path; });
        entries_.push_front(Entry{path, stamp, std::move(doc)});
        // The least recently used entry goes first. Callers still holding its document keep it
        // alive through their shared_ptr.
        while (entries_.size() > kMaxEntries)
            entries_.pop_back();
    }

    void Forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        entries_.remove_if([&](const Entry& e) { return e.path == path; });
    }

    std::mutex& WriteMutex() { return writeMutex_; }

  private:
    static std::shared_ptr<const PrivateProfile> Empty() {
        static const auto empty = std::make_shared<const PrivateProfile>();
        return empty;
    }
    struct Entry {
        std::string path;
        FileStamp stamp;
        std::shared_ptr<const PrivateProfile> doc;
    };
    static constexpr std::size_t kMaxEntries = 32;
    std::mutex mutex_;
    std::mutex writeMutex_;
    std::list<Entry> entries_; // most recently used first
};

ProfileCache& Cache() {
    // Built on first use; C++ makes this initialisation thread-safe.
    static ProfileCache cache;
    return cache;
}

} // namespace

std::shared_ptr<const PrivateProfile> LoadPrivateProfileCached(const std::string& file) {
    return Cache().Get(file);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::string& file) {
    // An existing key with an empty value gives "", not def. Get returns a string of its own, so
    // it outlives the document pointer, which is gone after this expression.
    if (auto v = LoadPrivateProfileCached(file)->Get(section, key)) return *v;
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t'))
        def.remove_suffix(1);
    return std::string(def);
}

unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int def,
                              const std::string& file) {
    auto v = LoadPrivateProfileCached(file)->Get(section, key);
    // def serves only for a missing or empty value; text that does not start with a number gives
    // 0.
    if (!v || v->empty()) return static_cast<unsigned>(def);
    const char* p = v->c_str();
    // Leading blanks can still be here when the value was quoted, since Unquote runs after
    // trimming.
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned value = 0; // wraps on overflow, like the Windows call
    // Stops at the first other character: "12abc" gives 12. "-12" gives 4294967284, which is -12
    // again when converted to int.
    while (*p >= '0' && *p <= '9')
        value = value * 10u + static_cast<unsigned>(*p++ - '0');
    return negative ? 0u - value : value;
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file) {
    return LoadPrivateProfileCached(file)->Sections();
}

std::vector<std::string> GetPrivateProfileKeyNames(std::string_view section, const std::string& file) {
    return LoadPrivateProfileCached(file)->Keys(section);
}

std::vector<std::pair<std::string, std::string>> GetPrivateProfileSection(std::string_view section,
                                                                          const std::string& file) {
    return LoadPrivateProfileCached(file)->Entries(section);
}

std::optional<std::string> ReadPrivateProfileValue(std::string_view section, std::string_view key,
                                                   const std::string& file) {
    return LoadPrivateProfileCached(file)->Get(section, key);
}

// Runs load, edit and write under one lock, so that edits from two threads do not overwrite each
// other. edit must not call this function or the write and delete functions below, as the lock is
// not recursive. If it returns false, nothing is written.
bool EditPrivateProfile(const std::string& file, const std::function<bool(PrivateProfile&)>& edit,
                        std::string* error) {
    ProfileCache& cache = Cache();
    std::lock_guard lock(cache.WriteMutex());
    PrivateProfile doc;
    // Loads from disk rather than from the cache, whose documents are shared with readers and must
    // not change.
    if (!PrivateProfile::Load(file, doc, error)) return false;
    if (!edit(doc)) {
        // Fills in a general message only when edit has left none of its own.
        if (error && error->empty()) *error = Utf8ToGbk("文件\"") + file + Utf8ToGbk("\"中不能保存这段文字");
        return false;
    }
    std::string text = doc.Serialize();
    if (!WriteFileAtomic(file, text, error)) {
        // After a failed write the next reader should look at the file itself.
        cache.Forget(file);
        return false;
    }
    // The stamp has to be taken after the write to match the new file. doc can be moved away
    // because text already holds its content.
    if (auto stamp = StampOf(file))
        cache.Put(file, *stamp, std::make_shared<const PrivateProfile>(std::move(doc)));
    else
        cache.Forget(file);
    return true;
}

// Each call rewrites the whole file; several changes are cheaper in a single EditPrivateProfile.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file, std::string* error) {
    return EditPrivateProfile(
        file, [&](PrivateProfile& doc) { return doc.Set(section, key, value); }, error);
}

bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::string& file,
                             std::string* error) {
    // A key that is not there already counts as success, and the file is not rewritten.
    if (!LoadPrivateProfileCached(file)->HasKey(section, key)) return true;
    return EditPrivateProfile(
        file,
        [&](PrivateProfile& doc) {
            // The result is ignored: if another thread removed the key after the check above, the
            // goal is reached all the same.
            doc.DeleteKey(section, key);
            return true;
        },
        error);
}

bool DeletePrivateProfileSection(std::string_view section, const std::string& file, std::string* error) {
    // As for a key, an absent section is success without a write.
    if (!LoadPrivateProfileCached(file)->HasSection(section)) return true;
    return EditPrivateProfile(
        file,
        [&](PrivateProfile& doc) {
            doc.DeleteSection(section);
            return true;
        },
        error);
}

} // namespace kiv
