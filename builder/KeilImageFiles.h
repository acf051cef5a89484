#pragma once
// Writers of the code images a device programmer takes, made from a linked
// absolute OMF-51 file: Intel HEX (CKeilHexFile) and plain binary
// (CKeilBinFile). Content of code bank n (segment id s, n = s AND 0FH) goes
// to a file of its own beside the main one: ".H%02d" / ".B%02d" of n.
//
// Result codes of both: 0 written; 1 the object file is missing or cannot be
// opened (or no path was given); 2 it is shorter than 4 bytes or cannot be
// read whole; 3 an output file cannot be written; 4 HEX: a line cannot be
// written, binary: content runs past address FFFFH of its image. Every output
// file is written whole through a temporary file, so a failure never leaves
// a half-written image behind.
#include <cstdint>
#include <string>
#include <vector>

class CKeilHexFile {
  public:
    static constexpr int kBankFiles = 64;
    CKeilHexFile();
    ~CKeilHexFile();
    int Write(const char* omfFile, const char* hexFile);

  private:
    struct BankFile {
        bool opened = false;
        std::string text;
    };
    std::vector<BankFile> m_banks;
    std::string m_main;
    std::vector<std::uint8_t> m_file;
};

class CKeilBinFile {
  public:
    // Image 0 holds the common code, image n + 1 code bank n.
    static constexpr int kImages = 17;
    CKeilBinFile();
    ~CKeilBinFile();
    int Write(const char* omfFile, const char* binFile, int fill);

  private:
    struct Image {
        long low = -1;
        long high = -1;
        std::vector<std::uint8_t> data; // 64 KB once used
    };
    std::vector<Image> m_images;
    std::vector<std::uint8_t> m_file;
};
