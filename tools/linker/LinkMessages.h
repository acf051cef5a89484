#pragma once
// The linker's numbered messages and the buffer that collects them.
// Numbers below 100 are warnings, 101-125 errors, 201-229 fatal errors.
#include <cstdio>
#include <string>
#include <string_view>

namespace qlk {

// The English half of message `number`, or the Chinese half (GBK bytes) when
// `chinese` is set. An unknown number gives an empty text.
std::string MessageText(int number, bool chinese);

// Banner lines and the help text (GBK bytes, "\n" line ends).
std::string BannerText(bool chinese);
std::string HelpText();

// printf-style formatting into a std::string.
template <typename... Args> std::string FormatText(const std::string& fmt, Args... args) {
    int n = std::snprintf(nullptr, 0, fmt.c_str(), args...);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt.c_str(), args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Collected warnings and errors, printed at the end of the run and appended
// to the map. Once the text reaches the limit, message 125 takes the place
// of the next message and collecting stops. Counts go on regardless, so the
// exit code still reflects everything that was found.
class MessageLog {
  public:
    static constexpr size_t kCapacity = 65536;
    static constexpr size_t kFullMark = 65489;

    bool chinese = false;

    template <typename... Args> void Report(int number, Args... args) {
        Count(number);
        if (!enabled_) return;
        if (text_.size() >= kFullMark) {
            Append(125, MessageText(125, chinese));
            enabled_ = false;
            return;
        }
        Append(number, FormatText(MessageText(number, chinese), args...));
    }
    // Adds a text as it stands (a warning assembled by its caller), counted
    // as a warning.
    void AddRawWarning(const std::string& text);

    const std::string& Text() const { return text_; }
    int Warnings() const { return warnings_; }
    int Errors() const { return errors_; }

  private:
    void Count(int number);
    void Append(int number, const std::string& body);

    std::string text_;
    bool enabled_ = true;
    int warnings_ = 0;
    int errors_ = 0;
};

} // namespace qlk
