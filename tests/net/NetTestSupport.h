// Helpers of the protocol codec tests: hex, exact-size heap copies (so AddressSanitizer sees any
// read past a message), and the outside references: pyasn1 encodings and openssl asn1parse.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// Test bytes are held in a ByteVector: FromHex builds one from hex text, and ExactCopy places it
// on the heap for a decoder. The outside references go through RunCommand, which collects a
// program's output. PyReference splits that output into lines, while OpensslStructure first stores
// the bytes with WriteTempFile and then reduces the printed dump to a short string. Failures come
// back as an empty result or a nonzero status, so callers have to check.
typedef std::vector<unsigned char> ByteVector;

// Characters that are not hex digits are skipped, so "a8 08" and "a808" give the same two bytes. A
// last digit without a partner is dropped.
inline ByteVector FromHex(const std::string& hex)
{
    ByteVector out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        // The first digit of a pair waits in high, with -1 meaning none is waiting: for "b5", 11
        // is kept and then 11 * 16 + 5 = 181 is pushed.
        if (high < 0) {
            high = v;
        } else {
            out.push_back((unsigned char)(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const void* data, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned bytes keep the shifted value within 0 to 15; a negative char would index outside
    // digits.
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

inline std::string ToHex(const ByteVector& bytes)
{
    return ToHex(bytes.data(), int(bytes.size()));
}

// A heap block of exactly the bytes (none past them), for decoders under AddressSanitizer.
struct ExactCopy {
    // A length below bytes.size() makes a truncated message. A larger one must not be passed,
    // because bytes[i] is not range-checked.
    explicit ExactCopy(const ByteVector& bytes, size_t length = size_t(-1))
    {
        size = length == size_t(-1) ? bytes.size() : length;
        block.reset(new char[size ? size : 1]);
        for (size_t i = 0; i < size; ++i)
            block[i] = char(bytes[i]);
        if (!size)
            block.reset(new char[0]);
    }
    const char* data() const { return block.get(); }
    const char* end() const { return block.get() + size; }
    int length() const { return int(size); }
    std::unique_ptr<char[]> block;
    size_t size;
};

// Appends to output without clearing it. Returns the exit code, or -1 if the pipe can't be opened
// or the command did not exit normally.
inline int RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char chunk[4096];
    size_t n;
    // The pipe is drained even when output is null, so the command can finish writing before
    // pclose waits for it.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        if (output)
            output->append(chunk, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
inline std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// pyasn1's encodings of the expressions (tests/net/ber_reference.py), in one interpreter run.
inline std::vector<std::string> PyReference(const std::vector<std::string>& expressions)
{
    std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR + "/ber_reference.py";
    for (const std::string& e : expressions)
        command += " " + ShellQuote(e);
    std::string output;
    std::vector<std::string> lines;
    // A failed run gives an empty list, never partial lines.
    if (RunCommand(command, &output) != 0)
        return lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t stop = output.find('\n', start);
        if (stop == std::string::npos)
            stop = output.size();
        lines.push_back(output.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

// Returns the new file's path, which the caller must unlink, or an empty string on failure.
inline std::string WriteTempFile(const ByteVector& bytes)
{
    // mkstemp replaces the X's in place, so this must be a writable array.
    char path[] = "/tmp/kivonet_berXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        close(fd);
        return std::string();
    }
    close(fd);
    return path;
}

// openssl asn1parse over the bytes: exit status, and its structure as "depth:kind:length" items
// separated by spaces, kind "c5" / "p5" for a constructed / primitive context tag [5], else the
// universal type's name ("INTEGER", "SEQUENCE", ...).
inline int OpensslStructure(const ByteVector& bytes, std::string* structure)
{
    const std::string path = WriteTempFile(bytes);
    if (path.empty())
        return -1;
    std::string output;
    // Error text is merged into the output; the parser below skips lines without the d=, hl= and
    // l= fields.
    const int status = RunCommand("openssl asn1parse -inform DER -in " + path + " 2>&1", &output);
    unlink(path.c_str());
    structure->clear();
    size_t start = 0;
    while (start < output.size()) {
        size_t stop = output.find('\n', start);
        if (stop == std::string::npos)
            stop = output.size();
        const std::string line = output.substr(start, stop - start);
        start = stop + 1;
        int depth = 0, header = 0, length = 0;
        const size_t d = line.find("d=");
        if (d == std::string::npos || sscanf(line.c_str() + d, "d=%d hl=%d l=%d", &depth, &header, &length) != 3)
            continue;
        const bool constructed = line.find("cons:") != std::string::npos;
        std::string kind;
        const size_t cont = line.find("cont [");
        if (cont != std::string::npos) {
            // The 6 skips "cont [", and atoi passes over padding before the tag number.
            kind = (constructed ? "c" : "p") + std::to_string(atoi(line.c_str() + cont + 6));
        } else {
            // The 5 skips "cons:" or "prim:". The name then runs to the next space or colon, so
            // "d=1 hl=2 l=1 prim: INTEGER :05" becomes "1:INTEGER:1", and OCTET STRING yields just
            // OCTET.
            const size_t colon = line.find(':', line.find(constructed ? "cons:" : "prim:") + 5);
            size_t from = line.find_first_not_of(' ', line.find(constructed ? "cons:" : "prim:") + 5);
            size_t to = line.find_first_of(" :", from);
            kind = line.substr(from, (colon == std::string::npos ? to : std::min(to, colon)) - from);
        }
        if (!structure->empty())
            *structure += ' ';
        *structure += std::to_string(depth) + ":" + kind + ":" + std::to_string(length);
    }
    return status;
}
