// The CSV reader's rows and fields against python3's csv module on RFC 4180 texts (python's blank-line rows left
// out, since blank lines make no row here), and the cases where the two differ by design, each with what both
// read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/CSV.h"
#include "tests/builtins/Python.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows OurRows(const std::string& text) {
    std::string buffer = text;
    const int32_t n = int32_t(buffer.size());
    const int32_t count = CSV_CountRows(buffer.c_str(), n);
    Rows rows;
    std::vector<const char*> starts = CSV_SplitRows(buffer.data(), count, n);
    for (const char* row : starts) {
        if (row == nullptr)
            continue;
        std::vector<std::string> fields;
        CSV_SplitFields(row, &fields);
        rows.push_back(fields);
    }
    return rows;
}

// python3's rows, each field as hexadecimal bytes so that any text comes through.
Rows PythonRows(const std::string& text) {
    const std::string out = Python("import csv, io\n"
                                   "for r in csv.reader(io.StringIO(" +
                                   PyBytes(text) +
                                   ", newline='')):\n"
                                   "    if r: print(' '.join(f.encode('utf-8').hex() or '-' for f in r))\n");
    Rows rows;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        std::vector<std::string> fields;
        size_t p = 0;
        while (p <= line.size()) {
            size_t q = line.find(' ', p);
            if (q == std::string::npos)
                q = line.size();
            const std::string hex = line.substr(p, q - p);
            std::string field;
            for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                field += char(std::stoi(hex.substr(i, 2), nullptr, 16));
            fields.push_back(field);
            p = q + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

TEST(CsvAgainstPython, RFC4180TextsReadTheSame) {
    const std::vector<std::string> texts = {
        "a,b,c\r\n1,2,3\r\n",
        "name,quote\r\n\"Smith, J\",\"said \"\"hi\"\"\"\r\n",
        "\"multi\r\nline\",x\r\n\"lf\nonly\",y\n",
        ",,\r\n\"\",\"\"\r\n",
        "  padded  , \xC3\xA9t\xC3\xA9 ,\xF0\x9F\x98\x80\n",
        "short\nlonger,row,here\n",
        "cr\ronly\rlines",
        "blank\n\n\nlines\r\n\r\n",
        "\xEF\xBB\xBF"
        "bom,kept\n",
        "\"ends with an open quote",
        "\"closed\"tail,next\n",
    };
    for (const std::string& t : texts)
        EXPECT_EQ(OurRows(t), PythonRows(t)) << t;
}

TEST(CsvAgainstPython, KnownDifferences) {
    struct Case {
        const char* what;
        std::string text;
        Rows ours, python;
    } cases[] = {
        // A quote inside an unquoted field starts quoting here; python keeps it as a character.
        {"mid-field quotes", "a\"b,c\"d\n", {{"ab,cd"}}, {{"a\"b", "c\"d"}}},
        {"a lone quote mid-field", "x\"y\n", {{"xy\n"}}, {{"x\"y"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OurRows(c.text), c.ours) << c.what;
        EXPECT_EQ(PythonRows(c.text), c.python) << c.what;
    }
}

} // namespace
