// Registering the saver in xscreensaver's programs list.
#include "register.h"

#include <cstdio>
#include <vector>

#include "register_platform.h"

static std::vector<std::string> localSplitLines(const std::string& text)
{
    std::vector<std::string> lines;  // each with its "\n", the last one possibly without
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(pos, end + 1 - pos));
        pos = end + 1;
    }
    return lines;
}

// The line without its line end and trailing blanks.
static std::string localBody(const std::string& line)
{
    size_t e = line.size();
    while (e > 0 && (line[e - 1] == '\n' || line[e - 1] == '\r' || line[e - 1] == ' ' || line[e - 1] == '\t'))
        e--;
    return line.substr(0, e);
}

static bool localContinues(const std::string& line)
{
    std::string b = line;
    while (!b.empty() && (b.back() == '\n' || b.back() == '\r')) b.pop_back();
    return !b.empty() && b.back() == '\\';
}

// Whether a line starts the resource (optionally after blanks and a "*" or ".").
static bool localIsResource(const std::string& line, const char* name)
{
    size_t k = line.find_first_not_of(" \t");
    if (k == std::string::npos) return false;
    if (line[k] == '*' || line[k] == '.') k++;
    std::string n(name);
    if (line.compare(k, n.size(), n) != 0) return false;
    k = line.find_first_not_of(" \t", k + n.size());
    return k != std::string::npos && line[k] == ':';
}

std::string fxSaverCommand(const std::string& programPath)
{
    std::string dir = programPath.substr(0, programPath.rfind('/') + 1);
    std::string name = programPath.substr(programPath.rfind('/') + 1);
    if (dir == FX_XSCREENSAVER_HACK_DIR "/" && name == "ashfx") return "ashfx --root";
    // Single quotes keep every character as it is for the daemon's shell; a quote of the path
    // itself ends the quoting, is escaped, and the quoting starts again.
    std::string q = "'";
    for (char c : programPath) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "' --root";
}

bool fxSaverPathWritable(const std::string& programPath, std::string* why)
{
    if (programPath.empty() || programPath[0] != '/') {
        *why = "the program's path \"" + programPath + "\" is not absolute";
        return false;
    }
    for (unsigned char c : programPath) {
        // A line end would split the entry into lines of their own, which xscreensaver reads
        // as further settings; other control characters have no safe spelling in the file.
        if (c == '\n' || c == '\r' || (c < 0x20 && c != '\t') || c == 0x7f) {
            char code[8];
            snprintf(code, sizeof(code), "0x%02x", c);
            *why = std::string("the program's path holds a control character (") +
                   (c == '\n' ? "a line end" : c == '\r' ? "a carriage return" : code) +
                   ") that can't be written into xscreensaver's settings safely; install or move the "
                   "program to a path without one";
            return false;
        }
    }
    return true;
}

// xscreensaver's reader of ~/.xscreensaver turns every backslash and the character after it
// into that character ("\n" into a line end) before its shell sees the command: each of the
// command's backslashes is written doubled, so that the shell gets the command as it is.
static std::string localEscapeForReader(const std::string& command)
{
    std::string out;
    for (char c : command) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string fxProgramsEntry(const std::string& command)
{
    return "  GL: \t\t\t\t\"" FX_SAVER_NAME "\" " + localEscapeForReader(command) + "\t\t\t    \\n";
}

std::string fxDefaultPrograms(const std::string& appDefaults)
{
    std::vector<std::string> lines = localSplitLines(appDefaults);
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!localIsResource(lines[i], "programs") ||
            lines[i].find_first_not_of(" \t") == std::string::npos ||
            lines[i][lines[i].find_first_not_of(" \t")] != '*')
            continue;
        if (!localContinues(lines[i])) return "";
        for (size_t j = i + 1; j < lines.size(); j++) {
            out += lines[j];
            if (!localContinues(lines[j])) break;
        }
        break;
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// The lines of one programs value (everything after "programs:" up to its last line) that
// carry an entry naming programFile as its command's program.
static bool localListsProgram(const std::vector<std::string>& lines, size_t first, size_t last,
                              const std::string& programFile)
{
    std::string base = programFile.substr(programFile.rfind('/') + 1);
    std::string written = localEscapeForReader(fxSaverCommand(programFile));
    written = written.substr(0, written.rfind(' '));  // the quoted path without " --root"
    if (written.empty() || written[0] != '\'') written = programFile;  // a bare name: see below
    for (size_t i = first; i <= last && i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l.find(programFile) != std::string::npos || l.find(written) != std::string::npos) return true;
        // A bare command word equal to the program's name ("ashfx --root").
        size_t p = 0;
        while ((p = l.find(base, p)) != std::string::npos) {
            bool startOk =
                p == 0 || l[p - 1] == ' ' || l[p - 1] == '\t' || l[p - 1] == '/' || l[p - 1] == '\'';
            size_t e = p + base.size();
            bool endOk = e >= l.size() || l[e] == ' ' || l[e] == '\t' || l[e] == '\'' || l[e] == '\\';
            if (startOk && endOk) return true;
            p = e;
        }
    }
    return false;
}

bool fxAddToPrograms(const std::string& text, const std::string& entry, const std::string& programFile,
                     const std::string& defaults, std::string* out, std::string* why)
{
    std::vector<std::string> lines = localSplitLines(text);
    size_t start = lines.size();
    for (size_t i = 0; i < lines.size(); i++)
        if (localIsResource(lines[i], "programs")) {
            start = i;
            break;
        }
    if (start == lines.size()) {
        // No list yet: the system's list with the saver at its end.
        std::string r = text;
        if (!r.empty() && r.back() != '\n') r += '\n';
        r += "programs:\t\t\t\t\t\t\t\t      \\\n";
        std::string list = defaults;
        if (!list.empty()) {
            std::vector<std::string> dl = localSplitLines(list);
            std::string& lastLine = dl.back();
            std::string body = localBody(lastLine);
            lastLine = body + (body.size() >= 2 && body.compare(body.size() - 2, 2, "\\n") == 0 ? "\\\n"
                                                                                                : "\\n\\\n");
            for (const std::string& l : dl) r += l;
        }
        r += entry + "\n";
        *out = r;
        return true;
    }
    size_t last = start;
    while (last < lines.size() && localContinues(lines[last])) last++;
    if (last == lines.size()) last = lines.size() - 1;  // a file ending inside the list
    if (localListsProgram(lines, start, last, programFile)) {
        *why = "xscreensaver's list in this file already has the saver";
        return false;
    }
    std::string r;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i != last) {
            r += lines[i];
            continue;
        }
        const std::string& l = lines[i];
        bool endsNl = !l.empty() && l.back() == '\n';
        std::string body = localBody(l);
        if (i == start) {
            // "programs:" alone on its line or with one program: that line continues now.
            size_t colon = body.find(':');
            bool empty = body.find_first_not_of(" \t", colon + 1) == std::string::npos;
            if (localContinues(l)) {
                r += l;
            } else if (empty) {
                r += body + "\t\\\n";
            } else {
                r += body + (body.compare(body.size() - 2, 2, "\\n") == 0 ? "\\\n" : "\\n\\\n");
            }
            r += entry + "\n";
        } else if (body.find_first_not_of(" \t") == std::string::npos) {
            // The list ended with an empty line after a continuation: the entry goes before it.
            r += entry + "\\\n" + l;
        } else if (localContinues(l)) {
            // A file that ends inside the list.
            r += l + (endsNl ? "" : "\n") + entry + "\n";
        } else {
            // The usual form: the last entry ends with "\n" and no continuation.
            bool hasSep = body.size() >= 2 && body.compare(body.size() - 2, 2, "\\n") == 0;
            r += l.substr(0, l.size() - (endsNl ? 1 : 0));
            if (!r.empty() && r.back() == '\r') r.pop_back();
            r += hasSep ? "\\\n" : "\\n\\\n";
            r += entry + "\n";
        }
    }
    *out = r;
    return true;
}
