#pragma once
// The project's breakpoint side file (".bpf") as the breakpoint manager lists
// it: one section per source path, keys "LINE n", values "state,bank,address,
// groups[,source text]" as the project writes them. No Qt.
#include <string>
#include <string_view>
#include <vector>

namespace kiv::haltlist {

struct BreakPointRecord {
    int state = 0;         // 1 once the address's bits are set
    std::string bank;      // decimal; empty when the entry has no known address
    std::string address;   // four hexadecimal digits; empty as bank
    int addressValue = -1; // -1 when there is none
    std::string path;      // the section: the source path as stored
    std::string key;       // the entry's key
    std::string line;      // n of a "LINE n" key, else the key
    std::string rest;      // the source text after the fourth field, quotes removed
    int mode = 0;
};

// Every entry whose first four fields parse, in file order. An entry whose
// state is false is listed without bank and address.
std::vector<BreakPointRecord> ReadBreakPointFile(std::string_view text);

} // namespace kiv::haltlist
