// pesagem-retrato [--mortos|--gerar] FILE.png [LOT]: a picture of the weighing window on the
// demonstration data, drawn offscreen with a lot chosen (lot 1 unless given), for the README
// and for review; with --mortos, of the lot's dead-animal count window instead, as closing the
// lot opens it; with --gerar, of the carcass-generation window opened on that lot with a run
// filled in.
// pesagem-retrato --campos FILE.png [COMPANY]: the import layout editor on its "Campos" tab
// (company 2, the fixed-position layout, unless given).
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
#include <QFile>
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
    if (args.isEmpty() || int(gerar) + int(mortos) + int(campos) > 1) {
        std::fprintf(stderr, "uso: pesagem-retrato [--mortos|--gerar] ARQUIVO.png [LOTE]\n"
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
