// The module loaded as a host loads it: a modeless weighing window still open at LibExit is
// released when the library is unloaded, without error. (An executable of its own: the library
// is loaded and unloaded once per process.)
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <dlfcn.h>

namespace {

QWidget *janelaDePesagem()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_CarcacaPesagem") && w->isVisible())
            return w;
    return nullptr;
}

TEST(UnloadTest, AModelessWindowOpenAtLibExitIsReleasedWhenTheLibraryIsUnloaded)
{
    pesagem::test::ScratchDatabase banco(QStringLiteral("unload_host"));
    const QString caminho = qEnvironmentVariable("PESAGEM_BIN_DIR") + QStringLiteral("/libcarcacapesagem.so");
    void *biblioteca = ::dlopen(caminho.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(biblioteca, nullptr) << ::dlerror();
    using DBSync = void (*)(void *, void *, void *);
    using ExF = void (*)(void *, unsigned char);
    using LibExit = void (*)();
    using UltimoErro = const char *(*)();
    const auto dbSync = reinterpret_cast<DBSync>(::dlsym(biblioteca, "DBSync"));
    const auto exF = reinterpret_cast<ExF>(::dlsym(biblioteca, "Ex_F_CarcacaPesagem"));
    const auto libExit = reinterpret_cast<LibExit>(::dlsym(biblioteca, "LibExit"));
    const auto ultimoErro = reinterpret_cast<UltimoErro>(::dlsym(biblioteca, "CarcacaPesagemUltimoErro"));
    ASSERT_TRUE(dbSync && exF && libExit && ultimoErro);

    QSqlDatabase handle = banco.db();
    dbSync(nullptr, &handle, nullptr);
    ASSERT_STREQ(ultimoErro(), "");
    exF(nullptr, 0);
    ASSERT_STREQ(ultimoErro(), "");
    QPointer<QWidget> janela = janelaDePesagem();
    ASSERT_TRUE(janela) << "the modeless window is open";

    libExit();
    EXPECT_STREQ(ultimoErro(), "");
    EXPECT_TRUE(janela) << "LibExit leaves the window to the unload";
    EXPECT_EQ(::dlclose(biblioteca), 0) << ::dlerror();
    EXPECT_TRUE(janela.isNull()) << "the window is released at unload";
    QApplication::processEvents();
}

} // namespace
