/*
 * Shows the lot's weighing report in a print-preview dialog and lets the operator save it as PDF.
 * The constructor prepares the dialog's printer for the report. It then paints the report each
 * time the preview asks, stepping a ui::Progresso page by page and keeping the page count for
 * paginas(). A toolbar action asks for a file name and writes the same Romaneio through
 * gravaRomaneioPdf, without the preview's printer.
 */
#include "weighing/report/U_CarcacaPesagemRomaneio.h"

#include "platform/ui/Guard.h"
#include "platform/ui/Progresso.h"

#include <QAction>
#include <QFileDialog>
#include <QIcon>
#include <QPrinter>
#include <QToolBar>

namespace pesagem::weighing {

TF_CarcacaPesagemRomaneio::TF_CarcacaPesagemRomaneio(Romaneio romaneio, QWidget *parent)
    : QPrintPreviewDialog(parent), m_romaneio(std::move(romaneio))
{
    // The dialog owns its printer; the preview paints at a fine resolution.
    printer()->setResolution(600);
    setObjectName(QStringLiteral("F_CarcacaPesagemRomaneio"));
    setWindowTitle(tituloRomaneio(m_romaneio));
    // Sets A4, portrait and the report title as document name before any preview paint uses the
    // printer.
    preparaImpressora(*printer(), m_romaneio);
    resize(900, 1000);
    // A lot of some thousand animals takes a while to paint: its pages are shown as they go, over
    // the window that opened the preview (the preview paints before it shows itself).
    connect(this, &QPrintPreviewDialog::paintRequested, this, ui::guarded([this, parent](QPrinter *printer) {
                // Placed over the opening window when there is one, because the dialog is not yet
                // visible while the preview paints.
                ui::Progresso progresso(parent ? parent : this,
                                        QStringLiteral("Aguarde, montando o romaneio..."));
                m_paginas = desenhaRomaneio(m_romaneio, *printer, [&progresso](int pagina, int paginas) {
                    // Pages are numbered from 1 as they start, so page - 1 is the share already
                    // done: page 3 of 10 reports 2 of 10.
                    progresso.passo(pagina - 1, paginas);
                });
                // The last callback stops at paginas - 1, so this final step marks the whole
                // report as done.
                progresso.passo(m_paginas, m_paginas);
            }));

    auto *aSalvarPdf = new QAction(QIcon::fromTheme(QStringLiteral("document-save-as")),
                                   QStringLiteral("Salvar em &PDF"), this);
    aSalvarPdf->setObjectName(QStringLiteral("aSalvarPdf"));
    aSalvarPdf->setToolTip(QStringLiteral("Salvar o romaneio em um arquivo PDF"));
    connect(aSalvarPdf, &QAction::triggered, this, ui::guarded([this] { aSalvarPdfClick(); }));
    // The action joins the dialog's own toolbar when one is found among its children; otherwise it
    // is only added to the dialog.
    if (auto *barra = findChild<QToolBar *>())
        barra->addAction(aSalvarPdf);
    else
        addAction(aSalvarPdf);
}

TF_CarcacaPesagemRomaneio::~TF_CarcacaPesagemRomaneio() = default;

void TF_CarcacaPesagemRomaneio::SalvarPdf(const QString &arquivo)
{
    // Paints from the stored Romaneio, so the PDF does not depend on the preview having painted or
    // on its printer's resolution.
    gravaRomaneioPdf(m_romaneio, arquivo);
}

void TF_CarcacaPesagemRomaneio::aSalvarPdfClick()
{
    const QString sugestao = QStringLiteral("romaneio-lote-%1.pdf").arg(qint64(m_romaneio.idLote));
    const QString arquivo = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar romaneio em PDF"),
                                                         sugestao, QStringLiteral("PDF (*.pdf)"));
    // An empty name means the file dialog was cancelled, and nothing is written.
    if (arquivo.isEmpty())
        return;
    // The check ignores case, so "LOTE.PDF" is kept as given, while "lote" becomes "lote.pdf".
    SalvarPdf(arquivo.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                  ? arquivo
                  : arquivo + QStringLiteral(".pdf"));
}

} // namespace pesagem::weighing
