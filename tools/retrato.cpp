// pesagem-retrato [--mortos|--gerar] FILE.png [LOT]: a picture of the weighing window on the
// demonstration data (its station without a scale link, so that the picture does not depend on
// what serves the demonstration's port), drawn offscreen with a lot chosen (lot 1 unless given), for the
// README and for review; with --mortos, of the lot's dead-animal count window instead, as closing the lot
// opens it; with --gerar, of the carcass-generation window opened on that lot with a run filled in.
// pesagem-retrato --campos FILE.png [COMPANY]: the import layout editor on its "Campos" tab
// (company 2, the fixed-position layout, unless given).
// pesagem-retrato --balanca FILE.png [LOT]: the weighing window with the scale's live reading:
// pesagem-balanca (beside this program) serves the station's link, the first half carcass is
// captured with F5 into Peso1 and the picture is taken with the second one settled.
// It starts a throw-away private PostgreSQL of its own and stops it afterwards.
#include "framework/C_NumEdit.h"
#include "host/Library.h"
#include "platform/pgserver/PrivateServer.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tools/RetratoConfigurar.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/closing/U_LoteAbateQuantidadeMortos.h"
#include "weighing/generation/U_CarcacaPesagemGerar.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using pesagem::pgserver::PrivateServer;

namespace {

/// Opens the generation window from the weighing window, fills a run in (each code as if typed
/// and left) and saves its picture.
void retratoGerar(pesagem::weighing::TF_CarcacaPesagem &pesagem, const QString &file)
{
    bool salvo = false;
    pesagem::ui::ScopedDialogResponder semDialogos(pesagem::ui::DialogSeam::always(pesagem::ui::Button::Ok));
    pesagem::ui::ScopedModalRunner runner([&](QWidget *w) {
        w->show();
        QApplication::processEvents();
        const std::pair<const char *, double> valores[] = {
            {"NumEdit2", 1}, {"NumEdit3", 4}, {"NumEdit4", 1},    {"edtTipificacaoB", 2},
            {"NumEdit6", 1}, {"NumEdit5", 1}, {"NumEdit7", 1301}, {"edtEnderecoB", 7}};
        for (const auto &v : valores) {
            auto *edit = w->findChild<pesagem::framework::TNumEdit *>(QString::fromLatin1(v.first));
            edit->setValue(v.second);
            pesagem::ui::guard([edit] { edit->OnExit(*edit); });
        }
        QApplication::processEvents();
        salvo = w->grab().save(file);
        w->close();
    });
    pesagem.findChild<QToolButton *>(QStringLiteral("bGerarCarcacas"))->click();
    if (!salvo)
        throw std::runtime_error("não foi possível gravar " + file.toStdString());
}

/// Starts pesagem-balanca beside this program on a free TCP port and points company 1's station
/// at it.
void iniciaSimulador(QProcess &simulador, const QSqlDatabase &db)
{
    simulador.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pesagem-balanca"),
                    {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--weights"),
                     QStringLiteral("121.5,119.0"), QStringLiteral("--interval"), QStringLiteral("50"),
                     QStringLiteral("--motion"), QStringLiteral("6"), QStringLiteral("--settled"),
                     QStringLiteral("60"), QStringLiteral("--empty"), QStringLiteral("4")});
    if (!simulador.waitForStarted(5000) || !simulador.waitForReadyRead(5000))
        throw std::runtime_error("o simulador pesagem-balanca não começou");
    QSqlQuery liga(db);
    liga.prepare(QStringLiteral(
        "update novra_pcp.parametro_balanca set balanca_ligacao = ? where codigo_empresa = 1"));
    liga.addBindValue(QString::fromLocal8Bit(simulador.readLine()).trimmed());
    if (!liga.exec())
        throw std::runtime_error(liga.lastError().text().toStdString());
}

/// Runs the event loop until the live reading shows `peso` steady (at most 20 s).
void esperaEstavel(QWidget &janela, const QString &peso)
{
    auto *valor = janela.findChild<QLabel *>(QStringLiteral("lblPesoBalanca"));
    auto *marca = janela.findChild<QLabel *>(QStringLiteral("lblEstabilidade"));
    if (!valor || !marca)
        throw std::runtime_error("a janela não mostra a leitura da balança");
    QElapsedTimer relogio;
    relogio.start();
    while (valor->text() != peso || marca->text() != QStringLiteral("ESTÁVEL")) {
        if (relogio.elapsed() > 20000)
            throw std::runtime_error("a balança não estabilizou em " + peso.toStdString());
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    const bool gerar = args.removeAll(QStringLiteral("--gerar")) > 0;
    const bool mortos = args.removeAll(QStringLiteral("--mortos")) > 0;
    const bool campos = args.removeAll(QStringLiteral("--campos")) > 0;
    const bool balanca = args.removeAll(QStringLiteral("--balanca")) > 0;
    if (args.isEmpty() || int(gerar) + int(mortos) + int(campos) + int(balanca) > 1) {
        std::fprintf(stderr, "uso: pesagem-retrato [--mortos|--gerar|--balanca] ARQUIVO.png [LOTE]\n"
                             "     pesagem-retrato --campos ARQUIVO.png [EMPRESA]\n");
        return 2;
    }
    const QString file = args.at(0);
    const double lote = args.size() > 1 ? args.at(1).toDouble() : 1;

    pesagem::tools::ServidorDescartavel servidor(QStringLiteral("pesagem-retrato"));
    PrivateServer &server = servidor.server();
    int rc = 0;
    try {
        servidor.prepara();
        {
            QSqlDatabase db = servidor.conecta(QStringLiteral("retrato"));
            QSqlQuery(db).exec(QStringLiteral("SET TIME ZONE LOCAL"));
            pesagem::host::StartUp();
            pesagem::host::DBSyncImpl(&db);
            if (campos) {
                pesagem::tools::retratoConfigurar(file, args.size() > 1 ? lote : 2);
            } else {
                QProcess simulador;
                if (balanca)
                    iniciaSimulador(simulador, db);
                else // the other pictures show the window as a station without a scale link
                    QSqlQuery(db).exec(
                        QStringLiteral("update novra_pcp.parametro_balanca set balanca_ligacao = null"));
                pesagem::weighing::TF_CarcacaPesagem janela;
                janela.resize(1340, 560);
                janela.show();
                QApplication::processEvents();
                // The lot typed into its edit, then the window's own reload.
                auto *edit = janela.findChild<pesagem::framework::TNumEdit *>(QStringLiteral("NumEdit1"));
                auto *grade = janela.findChild<pesagem::ui::DataGrid *>(QStringLiteral("DBGrid1"));
                if (!edit || !grade)
                    throw std::runtime_error("a janela de pesagem não tem o lote ou a grade");
                edit->setValue(lote);
                janela.Atualizar();
                grade->setFocus();
                pesagem::db::Query &linhas = janela.linhas();
                linhas.moveTo(std::min(2, std::max(0, linhas.recordCount() - 1)));
                QApplication::processEvents();
                if (mortos) {
                    // The count window as closing the lot fills it; it is drawn and left unsaved.
                    bool gravado = false;
                    pesagem::ui::ScopedModalRunner runner([&](QWidget *w) {
                        w->show();
                        QApplication::processEvents();
                        gravado = w->grab().save(file);
                        w->hide();
                    });
                    pesagem::weighing::TF_LoteAbateQuantidadeMortos::Confirma(
                        janela.linhas(), janela.empresaSelecionada(), &janela);
                    if (!gravado)
                        throw std::runtime_error("não foi possível gravar " + file.toStdString());
                } else if (gerar) {
                    retratoGerar(janela, file);
                } else if (balanca) {
                    // The first half carcass captured into Peso1, the second one settled on the scale.
                    pesagem::ui::ScopedDialogResponder semDialogos(
                        pesagem::ui::DialogSeam::always(pesagem::ui::Button::Ok));
                    grade->setSelectedIndex(2);
                    esperaEstavel(janela, QStringLiteral("121,50 kg"));
                    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
                    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : grade,
                                            &f5);
                    esperaEstavel(janela, QStringLiteral("119,00 kg"));
                    if (!pesagem::ui::DialogSeam::records().isEmpty())
                        throw std::runtime_error(
                            pesagem::ui::DialogSeam::records().first().text.toStdString());
                    if (!janela.grab().save(file))
                        throw std::runtime_error("não foi possível gravar " + file.toStdString());
                    simulador.kill();
                    simulador.waitForFinished(5000);
                } else if (!janela.grab().save(file)) {
                    throw std::runtime_error("não foi possível gravar " + file.toStdString());
                }
            }
            pesagem::host::LibExitImpl();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("retrato"));
        std::printf("%s\n", qPrintable(file));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pesagem-retrato: %s\n", e.what());
        rc = 1;
    }
    try {
        server.stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pesagem-retrato: %s\n", e.what());
    }
    return rc;
}
