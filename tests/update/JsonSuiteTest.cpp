// Conformance over the public JSON parsing test suite (JSONTestSuite, test_parsing; MIT licence),
// read from the shared test data folder: y_ files are accepted, n_ files refused, none crashes.
#include "common/Checkers.h"
#include "JsonTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <set>

namespace kx::test {

namespace {

// n_ files that the bag accepts on purpose, each because of one of its leniencies.
const std::map<QString, const char*>& AcceptedRejects()
{
    static const std::map<QString, const char*> list = {
        {"n_array_1_true_without_comma.json", "values need no comma between them"},
        {"n_array_inner_array_no_comma.json", "values need no comma between them"},
        {"n_number_1_000.json", "values need no comma between them, and 000.0 has leading zeros"},
        {"n_number_-01.json", "leading zeros are allowed"},
        {"n_number_neg_int_starting_with_zero.json", "leading zeros are allowed"},
        {"n_number_with_leading_zero.json", "leading zeros are allowed"},
        {"n_structure_capitalized_True.json", "literals are read in any case"},
        {"n_array_comma_after_close.json", "text after the top-level value is ignored"},
        {"n_array_extra_close.json", "text after the top-level value is ignored"},
        {"n_object_trailing_comment.json", "text after the top-level value is ignored"},
        {"n_object_trailing_comment_open.json", "text after the top-level value is ignored"},
        {"n_object_trailing_comment_slash_open.json", "text after the top-level value is ignored"},
        {"n_object_trailing_comment_slash_open_incomplete.json", "text after the top-level value is ignored"},
        {"n_object_with_trailing_garbage.json", "text after the top-level value is ignored"},
        {"n_structure_array_trailing_garbage.json", "text after the top-level value is ignored"},
        {"n_structure_array_with_extra_array_close.json", "text after the top-level value is ignored"},
        {"n_structure_double_array.json", "text after the top-level value is ignored"},
        {"n_structure_object_followed_by_closing_object.json", "text after the top-level value is ignored"},
        {"n_structure_object_with_trailing_garbage.json", "text after the top-level value is ignored"},
        {"n_structure_trailing_#.json", "text after the top-level value is ignored"},
    };
    return list;
}

struct Outcome {
    bool parsed = false;
    qint32 number = 0;
    QString error;
};

Outcome ParseFile(JsonBag& bag, const QByteArray& bytes)
{
    try {
        bag.SetJSONUtf8(bytes);
        return {true, 0, {}};
    } catch (const JsonError& e) {
        return {false, e.Number(), e.Message()};
    }
}

bool TopLevelIsContainer(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{' || c == '[';
    }
    return false;
}

class JsonSuiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDir dir(QStringLiteral(KX_TESTDATA_DIR "/JSONTestSuite/test_parsing"));
        if (!dir.exists()) KX_SKIP_WITHOUT("JSON test suite not found at " << dir.path().toStdString());
        for (const QFileInfo& info : dir.entryInfoList({"*.json"}, QDir::Files, QDir::Name)) {
            QFile file(info.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << info.fileName().toStdString();
            files_.emplace(info.fileName(), file.readAll());
        }
        ASSERT_GT(files_.size(), 300u);
    }

    std::map<QString, QByteArray> files_;
};

} // namespace

TEST_F(JsonSuiteTest, EveryFileParsesOrFailsCleanly)
{
    std::set<QString> acceptedRejects;
    for (const auto& [name, bytes] : files_) {
        SCOPED_TRACE(name.toStdString());
        for (bool decimalMode : {false, true}) {
            JsonBag bag;
            bag.SetDecimalMode(decimalMode);
            Outcome outcome;
            try {
                outcome = ParseFile(bag, bytes);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped with " << e.what();
                continue;
            }
            if (name.startsWith("y_") && TopLevelIsContainer(bytes)) {
                // A decimal holds less than a float: only its overflow may stop a valid text.
                EXPECT_TRUE(outcome.parsed || (decimalMode && outcome.number == JsonErrorNumber::NumberOverflow))
                    << outcome.error.toStdString();
            } else if (name.startsWith("n_")) {
                if (outcome.parsed) acceptedRejects.insert(name);
                if (AcceptedRejects().count(name) == 0) {
                    EXPECT_FALSE(outcome.parsed) << "accepted";
                }
            }
        }
    }
    // The list stays true: every file on it exists and is in fact accepted.
    for (const auto& [name, reason] : AcceptedRejects())
        EXPECT_EQ(acceptedRejects.count(name), 1u) << name.toStdString() << " is listed as accepted (" << reason << ")";
}

TEST_F(JsonSuiteTest, WrittenTextReadsBackEqual)
{
    int checked = 0;
    for (const auto& [name, bytes] : files_) {
        if (!name.startsWith("y_") || !TopLevelIsContainer(bytes)) continue;
        SCOPED_TRACE(name.toStdString());
        for (bool decimalMode : {false, true}) {
            JsonBag bag;
            bag.SetDecimalMode(decimalMode);
            if (!ParseFile(bag, bytes).parsed) {
                EXPECT_TRUE(decimalMode);
                continue;
            }
            for (bool whitespace : {false, true}) {
                bag.SetWhitespace(whitespace);
                const QString text = bag.JSON();
                JsonBag back;
                back.SetDecimalMode(decimalMode);
                back.SetJSON(text);
                EXPECT_TRUE(SameBag(bag, back)) << text.toStdString();
                back.SetWhitespace(whitespace);
                EXPECT_EQ(back.JSON(), text);
                // Through UTF-8, as a file or a reply would carry it.
                JsonBag viaBytes;
                viaBytes.SetDecimalMode(decimalMode);
                viaBytes.SetJSONUtf8(text.toUtf8());
                EXPECT_TRUE(SameBag(bag, viaBytes));
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 80);
}

} // namespace kx::test
