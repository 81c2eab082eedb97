// "traducaodevexpress.ini" beside the host's executable: Qt's own texts in the file's second
// language, or nothing at all when the file is missing.
#include "host/DataModule_Library.h"
#include "host/Localizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pesagem;

namespace {

// Writes the bytes exactly as given and replaces any earlier content, because WriteOnly truncates.
// The ASSERT inside this void helper only returns from the helper, so a failed open does not stop
// the calling test.
void escreve(const QString &file, const QByteArray &text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The first file has two sections, and index 1 picks the second one, "Português". Its quoted value
// for "Select All" comes back without the quotes. A key that this section lacks, "&Paste",
// translates to an empty string.
TEST(LocalizerTest, TakesTheSecondLanguageClampedToTheLast)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("traducaodevexpress.ini"));
    escreve(file, "; comment\n[English]\n&Copy=&Copy\n[Portugu\xc3\xaas]\n&Copy=&Copiar\nSelect "
                  "All=\"Selecionar tudo\"\n");
    host::Localizer two;
    ASSERT_TRUE(two.load(file, 1));
    EXPECT_EQ(two.languageName(), QStringLiteral("Português"));
    EXPECT_EQ(two.translate("QLineEdit", "&Copy"), QStringLiteral("&Copiar"));
    EXPECT_EQ(two.translate("QLineEdit", "Select All"), QStringLiteral("Selecionar tudo"));
    EXPECT_EQ(two.translate("QLineEdit", "&Paste"), QString());

    // This file has a single section, so asking for index 1 still loads that section instead of
    // failing.
    escreve(file, "[Only]\n&Copy=&Kopieren\n");
    host::Localizer one;
    ASSERT_TRUE(one.load(file, 1));
    EXPECT_EQ(one.translate("QLineEdit", "&Copy"), QStringLiteral("&Kopieren"));
}

// An empty directory leaves the localizer inactive. Once the file exists, a new data module turns
// it on, and QCoreApplication::translate then returns the second section's text.
TEST(LocalizerTest, TheDataModuleActivatesItOnlyWhenTheFileExists)
{
    QTemporaryDir dir;
    {
        host::TDataModule_Library dm;
        dm.DataModuleCreate(dir.path());
        EXPECT_FALSE(dm.cxLocalizerActive());
    }
    escreve(dir.filePath(QStringLiteral("traducaodevexpress.ini")), "[A]\n[B]\n&Copy=&Copiar\n");
    host::TDataModule_Library dm;
    dm.DataModuleCreate(dir.path());
    EXPECT_TRUE(dm.cxLocalizerActive());
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copiar"));
}

} // namespace
