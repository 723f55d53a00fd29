#include "Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// UTF-8 into the locale's character set, or nothing to do.
class LocaleEncoding {
public:
    LocaleEncoding()
    {
        const char* codeset = nl_langinfo(CODESET);
        // The C locale's ASCII says nothing of the terminal, and the fixed Japanese messages cannot be
        // written in it: those sessions, as UTF-8 ones, get the text as it is.
        if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
            return;
        m_iconv = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "UTF-8");
    }
    ~LocaleEncoding()
    {
        if (m_iconv != kNone)
            iconv_close(m_iconv);
    }
    LocaleEncoding(const LocaleEncoding&) = delete;
    LocaleEncoding& operator=(const LocaleEncoding&) = delete;

    std::string convert(std::string_view utf8) const
    {
        if (m_iconv == kNone)
            return std::string(utf8);
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        char buffer[1024];
        while (inLeft != 0) {
            char* to = buffer;
            std::size_t toLeft = sizeof buffer;
            const std::size_t done = iconv(m_iconv, &in, &inLeft, &to, &toLeft);
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // Not UTF-8 after all (EILSEQ, EINVAL): the byte goes as it is, the rest is converted.
                out.push_back(*in++);
                --inLeft;
            }
        }
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        iconv(m_iconv, nullptr, nullptr, &to, &toLeft); // a stateful encoding's return to its start
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        return out;
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t m_iconv = kNone;
};

} // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ConsoleText(std::string_view utf8)
{
    static const LocaleEncoding encoding;
    return encoding.convert(utf8);
}

void WriteToStandardError(std::string_view message)
{
    std::fwrite(message.data(), 1, message.size(), stderr);
}

void SetBinaryStandardStreams() {}
