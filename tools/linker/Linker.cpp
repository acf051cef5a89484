/*
 * Carries a link from the argument list to the exit code. Run builds and reads the command,
 * settles the message language, calls Link and writes the gathered console text once, on whichever
 * path it leaves. Link fixes the output names, creates both files, then lets the reader, the
 * locator, the map and pass 2 work in turn on the shared tables_ and log_. That order matters:
 * pass 2 needs the addresses the locator stored, and the files are committed only after image and
 * map text are complete.
 */
#include "tools/linker/Linker.h"

#include "tools/linker/Console.h"
#include "tools/linker/LinkFiles.h"
#include "tools/linker/LinkMap.h"
#include "tools/linker/Locator.h"
#include "tools/linker/ObjectReader.h"
#include "tools/linker/Pass2Writer.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

namespace qlk {

int CLinker::ExitCode(int fatal) const {
    // A fatal number outranks the counts, so a run that stopped early gives 2 even if the log
    // holds no error. Warnings alone still give 0.
    if (fatal) return 2;
    return log_.Errors() > 0 ? 1 : 0;
}

int CLinker::Run(std::FILE* out) {
    if (!args_.empty() && args_[0] == "/?") {
        Print(HelpText());
        WriteConsole(out, console_);
        return 0;
    }

    int rc = text_.Build(args_);
    if (rc != 0) {
        if (text_.fromResponse) Print(text_.display + "\n");
        // No command has been read yet, so the language choice is unknown and the banner is the
        // English one.
        Print(BannerText(false));
        log_.Report(210, text_.responseName.c_str());
        Print(log_.Text());
        WriteConsole(out, console_);
        return 2;
    }

    CommandReader reader(text_, command_);
    int commandError = args_.empty() ? 208 : reader.Read();
    // Must come before the next Report, because the log picks the language when a message is
    // added, not when it is printed.
    log_.chinese = command_.chinese;
    if (text_.fromResponse) Print(text_.display.substr(4) + "\n");
    Print(BannerText(command_.chinese));
    if (commandError) {
        if (commandError == 208)
            log_.Report(208, "");
        else
            log_.Report(commandError, text_.CutAtPosition().c_str());
        Print(log_.Text());
        WriteConsole(out, console_);
        return 2;
    }

    // A return of 0 only means nothing fatal; messages Link left in the log still decide between 0
    // and 1.
    int fatal = Link();
    if (fatal) Print(fatalText_);
    Print(log_.Text());
    WriteConsole(out, console_);
    return ExitCode(fatal);
}

int CLinker::Link() {
    // Keeps the fatal text apart from the log, so Run can print it ahead of the collected
    // messages. Returning the number lets callers stop with one statement.
    auto fail = [&](int number, const std::string& file, const std::string& module = std::string()) {
        fatal_ = number;
        fatalText_ = "*** FATAL ERROR " + std::to_string(number) + ": " +
                     FormatText(MessageText(number, command_.chinese), file.c_str(), module.c_str()) + "\r\n";
        return number;
    };

    // Output and map names.
    std::string outputPath, outputDisplay;
    if (command_.hasOutput) {
        outputPath = command_.outputPath;
    } else {
        bool hadExtension = false;
        outputPath = StripExtension(command_.inputs[0].name, &hadExtension);
        if (!hadExtension) {
            log_.Report(209, command_.inputs[0].displayName.c_str());
            return 0;
        }
    }
    outputDisplay = kiv::GbkUpperAscii(outputPath);
    bool outputHadExtension = false;
    // For example, output "a.abs" gives map "a.m51", while an output already named "a.m51" gives
    // itself and is refused below.
    std::string mapPath = StripExtension(outputPath, &outputHadExtension) + ".m51";

    // The old output and map are deleted before the inputs are read: an
    // input named as either would be lost, and an output named like its map
    // would be overwritten by it.
    if (outputPath == mapPath) {
        log_.Report(209, outputDisplay.c_str());
        return 0;
    }
    // Inputs (and the response file) are compared as the files the linker
    // opens for them, found ignoring case; the outputs as named.
    std::vector<std::pair<std::string, std::string>> read; // file, name shown
    for (const InputFile& input : command_.inputs)
        read.emplace_back(FindFile(input.name), input.displayName);
    if (text_.fromResponse)
        read.emplace_back(FindFile(text_.responseName), kiv::GbkUpperAscii(text_.responseName));
    for (const std::string& path : {outputPath, mapPath}) {
        for (const auto& [file, shown] : read) {
            // An empty name means FindFile found nothing, so there is no file to protect.
            if (!file.empty() && kiv::IsSameFile(path, file)) {
                log_.Report(209, shown.c_str());
                return 0;
            }
        }
    }

    OutputFile output, map;
    if (!output.Create(outputPath)) return fail(211, outputDisplay);
    if (!map.Create(mapPath)) return fail(211, kiv::GbkUpperAscii(mapPath));

    // Pass 1.
    ObjectReader objects(command_, tables_, log_);
    for (size_t i = 0; i < command_.inputs.size(); ++i) {
        if (int rc = objects.ReadFile(i)) {
            const FatalError& f = objects.Fatal();
            return fail(rc, f.file, f.module);
        }
    }
    // Past this point modules[0] may be used, as the default module name does.
    if (tables_.modules.empty()) return fail(217, std::string());

    Locator locator(command_, tables_, log_);
    locator.Locate();

    std::string moduleName = command_.moduleName.empty() ? tables_.modules[0].name : command_.moduleName;
    std::string mapText;
    LinkMap linkMap(command_, tables_, log_, mapText);
    std::tm date{};
    if (date_) {
        date = *date_;
    } else {
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &date);
    }
    linkMap.WriteHead(date, text_.display);
    linkMap.WriteMemoryMap(locator, outputDisplay, moduleName);
    linkMap.WriteUnresolved();
    linkMap.WriteSymbolTableHead(outputDisplay, moduleName);

    std::string image;
    Pass2Writer pass2(command_, tables_, log_, linkMap, image);
    pass2.WriteHeader(moduleName);
    for (size_t m = 0; m < tables_.modules.size(); ++m)
        pass2.WriteModule(static_cast<int>(m));
    pass2.WriteEnd(moduleName);

    // Added only after pass 2, which also reports to the log, so its messages reach the map too.
    mapText += log_.Text();
    output.Append(image);
    map.Append(mapText);
    if (!output.Commit()) return fail(211, outputDisplay);
    // The output is already committed here, yet a failing map still makes the run fatal.
    if (!map.Commit()) return fail(211, kiv::GbkUpperAscii(mapPath));
    return 0;
}

} // namespace qlk
