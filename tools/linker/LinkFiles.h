#pragma once
// File access of the linker: whole-file reads, output files, derived names.
#include <string>

namespace qlk {

// Reads a whole file. When the name as given does not exist, the folder is
// searched for a file of that name ignoring ASCII case. False on any failure.
bool ReadWholeFile(const std::string& path, std::string& out);

// The file ReadWholeFile opens for `path`: the name as given when it exists,
// else the folder's entry of that name ignoring ASCII case; "" when neither.
std::string FindFile(const std::string& path);

// The path up to the first period of its last component (the whole path
// when that component has none), and whether a period was found.
std::string StripExtension(const std::string& path, bool* hadExtension = nullptr);

// An output file written through a temporary file in the same folder and
// renamed over the final name when committed.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Removes an old file of that name and creates the temporary file.
    bool Create(const std::string& path);
    void Append(const std::string& bytes) { data_ += bytes; }
    void Append(const void* bytes, size_t size) { data_.append(static_cast<const char*>(bytes), size); }
    // Writes the collected bytes and renames the file into place.
    bool Commit();
    const std::string& Path() const { return path_; }
    const std::string& Data() const { return data_; }

  private:
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    std::string data_;
};

} // namespace qlk
