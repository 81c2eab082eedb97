/*
 * Takes a picture of the import layout editor for company `empresa`. It opens that company's
 * layout in a query set up for cached updates, then hands the query to the editor. The modal
 * runner is installed before `AlteraRegistro` and handles the window that call shows: it switches
 * to the second tab, grabs the window into `file`, then closes it. It throws when the company has
 * no layout or when the picture cannot be saved.
 */
#include "tools/RetratoConfigurar.h"

#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Modal.h"
#include "weighing/import/U_CarcacaPesagemConfigurar.h"
#include "weighing/lot/ConsultasPesagem.h"

#include <QApplication>
#include <QTabWidget>

#include <stdexcept>

namespace pesagem::tools {

void retratoConfigurar(const QString &file, double empresa)
{
    // The layout dataset as the weighing window holds it.
    db::UpdateSql upd;
    upd.modifySql() = weighing::consultas::updImportacaoCarcacaModify();
    db::Query layout(QStringLiteral("Data_Base"));
    layout.sql() = weighing::consultas::importacaoCarcaca();
    layout.setCachedUpdates(true);
    layout.setUpdateObject(&upd);
    layout.paramByName(QStringLiteral("CODIGO_EMPRESA")).setDouble(empresa);
    layout.open();
    if (layout.isEmpty())
        throw std::runtime_error("a empresa não tem layout de importação");

    weighing::TF_CarcacaPesagemConfigurar editor(&layout);
    bool gravou = false;
    ui::ScopedModalRunner runner([&](QWidget *w) {
        w->show();
        // Lets the shown window lay itself out before its tab is changed.
        QApplication::processEvents();
        if (auto *paginas = w->findChild<QTabWidget *>(QStringLiteral("PageControl1")))
            paginas->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheet2")));
        QApplication::processEvents();
        // Only recorded here, and checked after AlteraRegistro returns.
        gravou = w->grab().save(file);
        w->close();
    });
    editor.AlteraRegistro(layout);
    if (!gravou)
        throw std::runtime_error("não foi possível gravar " + file.toStdString());
}

} // namespace pesagem::tools
