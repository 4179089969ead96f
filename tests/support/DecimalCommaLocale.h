#pragma once

#include <clocale>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

// A German (decimal-comma) locale generated with localedef into a private
// folder once per test process, so the locale tests never depend on what the
// machine has installed. Activate() switches the C library's locale (and
// LC_ALL for child processes); Restore() goes back to "C".
class DecimalCommaLocale {
public:
    static constexpr const char* Name = "de_DE.UTF-8";

    // The folder to pass as LOCPATH; empty when localedef failed.
    static const std::string& Folder()
    {
        static const std::string folder = Generate();
        return folder;
    }

    // True when the locale is active (its decimal point is ',').
    static bool Activate()
    {
        if (Folder().empty())
            return false;
        ::setenv("LOCPATH", Folder().c_str(), 1);
        ::setenv("LC_ALL", Name, 1);
        if (std::setlocale(LC_ALL, Name) == nullptr)
            return false;
        return std::localeconv()->decimal_point[0] == ',';
    }

    static void Restore()
    {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LC_ALL");
    }

private:
    static std::string Generate()
    {
        const char* base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base ? base : "/tmp") + "/tarvik-locale-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            return {};
        // localedef warns about harmless things and then exits 1; what counts
        // is that the compiled locale is there afterwards.
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + folder + "/" + Name + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        struct stat info {};
        if (::stat((folder + "/" + Name + "/LC_NUMERIC").c_str(), &info) != 0)
            return {};
        return folder;
    }
};
