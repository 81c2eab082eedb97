/*
 * Runs a filter dialog that turns a list of criteria into a new statement for a list's query. The
 * criteria live only in Q_Criterio, a cached query of five text fields. One LinhaCriterio panel
 * per row shows a criterion and writes each change by the operator straight back through Escreve,
 * while Q_Criterio's signals rebuild, refresh or highlight the panels. Filtro takes the list's
 * query, fills the column choices from its fields, saves its parameters and shows the dialog
 * modally. On confirmation the criteria are merged into the saved statement, tried on QryTeste and
 * then opened on the list's query, with a savepoint around each step inside an open transaction
 * and the old statement put back if opening fails.
 */
#include "framework/C_FiltroGlobal2.h"

#include "framework/C_Global_Form5.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pesagem::framework {

namespace {

// The five fields of a criterion row, declared in this order by DeclaraCriterio; the panels read
// them back by position 0 to 4 through valueAt, so the order must match.
const QString kConector = QStringLiteral("CONECTOR");
const QString kCampo = QStringLiteral("CAMPO");
const QString kOperador = QStringLiteral("OPERADOR");
const QString kValor1 = QStringLiteral("VALOR1");
const QString kValor2 = QStringLiteral("VALOR2");

// DBCtrlGrid1 is sized to show exactly kLinhasVisiveis panels of kAlturaLinha pixels, 8 × 30 = 240
// plus its frame, and scrolls for more.
constexpr int kLinhasVisiveis = 8;
constexpr int kAlturaLinha = 30;

QString trimmed(const QVariant &v)
{
    return v.toString().trimmed();
}

/// Shows `valor` in a drop-down list that offers only its items (no selection when absent).
void mostraNaLista(QComboBox *lista, const QString &valor)
{
    // Blocks the combo's signals so that showing a stored value is not taken for a choice;
    // findText gives -1 for text not in the list, which clears the selection.
    const QSignalBlocker bloqueio(lista);
    lista->setCurrentIndex(lista->findText(valor));
}

} // namespace

/// The panel of one criterion in DBCtrlGrid1: its five data-aware controls show and write
/// the fields of row `linha` of Q_Criterio.
class LinhaCriterio : public QFrame {
public:
    // Each panel stands for one row index for its whole life; MostraLinhas creates panels for
    // indexes 0 to n-1 and removes them from the end, so panel and row index stay aligned.
    LinhaCriterio(TF_FiltroGlobal2 *dialogo, int linha) : QFrame(dialogo), m_dialogo(dialogo), m_linha(linha)
    {
        setObjectName(QStringLiteral("DBCtrlGrid1_Linha%1").arg(linha + 1));
        setFrameShape(QFrame::StyledPanel);
        setFixedHeight(kAlturaLinha);
        setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 1, 2, 1);
        layout->setSpacing(4);

        DBComboBox3 = new QComboBox(this);
        DBComboBox3->setObjectName(QStringLiteral("DBComboBox3"));
        DBComboBox3->addItems({QStringLiteral("E"), QStringLiteral("OU")});
        DBComboBox3->setFixedWidth(50);
        DBComboBox1 = new QComboBox(this);
        DBComboBox1->setObjectName(QStringLiteral("DBComboBox1"));
        DBComboBox1->setMinimumWidth(160);
        DBComboBox2 = new QComboBox(this);
        DBComboBox2->setObjectName(QStringLiteral("DBComboBox2"));
        DBComboBox2->addItems(filtro::operadores());
        DBComboBox2->setFixedWidth(120);
        DBEdit1 = new QLineEdit(this);
        DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
        // Value edits take at most 40 characters, the size of VALOR1 and VALOR2 in
        // DeclaraCriterio.
        DBEdit1->setMaxLength(40);
        DBEdit2 = new QLineEdit(this);
        DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
        DBEdit2->setMaxLength(40);
        layout->addWidget(DBComboBox3);
        layout->addWidget(DBComboBox1, 1);
        layout->addWidget(DBComboBox2);
        layout->addWidget(DBEdit1, 1);
        layout->addWidget(DBEdit2, 1);

        // activated and textEdited are emitted only for user input, not for the programmatic
        // updates in mostra, so only the operator's own changes reach Escreve.
        QObject::connect(DBComboBox3, &QComboBox::activated, this, ui::guarded([this](int) {
                             m_dialogo->Escreve(m_linha, kConector, DBComboBox3->currentText());
                         }));
        QObject::connect(DBComboBox1, &QComboBox::activated, this, ui::guarded([this](int) {
                             m_dialogo->Escreve(m_linha, kCampo, DBComboBox1->currentText());
                         }));
        QObject::connect(DBComboBox2, &QComboBox::activated, this, ui::guarded([this](int) {
                             // The operator is written first, then DBComboBox2Change clears the
                             // values that this operator has no use for.
                             m_dialogo->Escreve(m_linha, kOperador, DBComboBox2->currentText());
                             m_dialogo->DBComboBox2Change(m_linha);
                         }));
        QObject::connect(DBEdit1, &QLineEdit::textEdited, this, ui::guarded([this](const QString &texto) {
                             m_dialogo->Escreve(m_linha, kValor1, texto);
                         }));
        QObject::connect(DBEdit2, &QLineEdit::textEdited, this, ui::guarded([this](const QString &texto) {
                             m_dialogo->Escreve(m_linha, kValor2, texto);
                         }));
        // The panel watches all five controls so that focus or a click makes its row current (see
        // eventFilter).
        for (QWidget *w : {static_cast<QWidget *>(DBComboBox3), static_cast<QWidget *>(DBComboBox1),
                           static_cast<QWidget *>(DBComboBox2), static_cast<QWidget *>(DBEdit1),
                           static_cast<QWidget *>(DBEdit2)})
            w->installEventFilter(this);
    }

    /// Shows the row's values; the value edits follow the row's operator.
    void mostra()
    {
        const db::Query &q = *m_dialogo->Q_Criterio;
        mostraNaLista(DBComboBox3, trimmed(q.valueAt(m_linha, 0)));
        mostraNaLista(DBComboBox1, trimmed(q.valueAt(m_linha, 1)));
        mostraNaLista(DBComboBox2, trimmed(q.valueAt(m_linha, 2)));
        // The edit's text is replaced only when it differs, so when a row is shown again after a
        // keystroke that Escreve already stored, the edit keeps its cursor instead of having
        // setText move it.
        for (auto [edit, campo] : {std::pair{DBEdit1, 3}, std::pair{DBEdit2, 4}}) {
            const QString valor = q.valueAt(m_linha, campo).toString();
            if (edit->text() != valor) {
                const QSignalBlocker bloqueio(edit);
                edit->setText(valor);
            }
        }
        // The read-only states follow the operator now in the combo, so they are set after the
        // combo shows the row's operator.
        aplicaEstados();
    }

    /// Value 1 is read-only under "NULO", value 2 editable only under "ENTRE".
    void aplicaEstados()
    {
        // Example: under "ENTRE" both edits are writable, under "NULO" both are read-only, under
        // any other operator only value 1 is writable; the mouse cursor shows the same.
        const QString operador = DBComboBox2->currentText();
        const bool fixo1 = operador == QLatin1String("NULO");
        const bool fixo2 = operador != QLatin1String("ENTRE");
        DBEdit1->setReadOnly(fixo1);
        DBEdit1->setCursor(fixo1 ? Qt::ForbiddenCursor : Qt::IBeamCursor);
        DBEdit2->setReadOnly(fixo2);
        DBEdit2->setCursor(fixo2 ? Qt::ForbiddenCursor : Qt::IBeamCursor);
    }

    // MostraCorrente calls this for every panel, so only the current row's panel has the alternate
    // background.
    void marcaCorrente(bool corrente)
    {
        setBackgroundRole(corrente ? QPalette::AlternateBase : QPalette::Window);
    }

    // Refilling the list loses the shown column until mostra selects it again, which is why Filtro
    // calls mostra right after.
    void setCampos(const QStringList &campos)
    {
        const QSignalBlocker bloqueio(DBComboBox1);
        DBComboBox1->clear();
        DBComboBox1->addItems(campos);
    }

    QComboBox *DBComboBox3;
    QComboBox *DBComboBox1;
    QComboBox *DBComboBox2;
    QLineEdit *DBEdit1;
    QLineEdit *DBEdit2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // entering a control of the panel makes its criterion the current one
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
            ui::guard([this] {
                db::Query &q = *m_dialogo->Q_Criterio;
                // The bound on recordCount skips a panel whose row is gone but which still gets
                // events until its deferred deletion.
                if (q.isOpen() && q.currentRow() != m_linha && m_linha < q.recordCount())
                    q.moveTo(m_linha);
            });
        }
        // Clicks in the value edits, and focus in value 2, apply the read-only states again from
        // the operator the panel shows.
        if (watched == DBEdit1 && event->type() == QEvent::MouseButtonPress)
            ui::guard([this] { m_dialogo->DBEdit1Click(m_linha); });
        if (watched == DBEdit2 &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
             event->type() == QEvent::FocusIn))
            ui::guard([this] { m_dialogo->DBEdit2Click(m_linha); });
        // false lets every event go on to its control; the filter only watches.
        return false;
    }

private:
    TF_FiltroGlobal2 *m_dialogo;
    int m_linha;
};

// Sizes: a connector of 2 fits "E" and "OU", a column name 30, an operator 15, each value 40 like
// its edit.
void DeclaraCriterio(db::Query &query)
{
    query.addField(kConector, db::FieldClass::Text, 2);
    query.addField(kCampo, db::FieldClass::Text, 30);
    query.addField(kOperador, db::FieldClass::Text, 15);
    query.addField(kValor1, db::FieldClass::Text, 40);
    query.addField(kValor2, db::FieldClass::Text, 40);
}

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setWindowTitle(QStringLiteral("Filtro"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto *principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);

    // the toolbar band of every window of the module, with smaller buttons
    ToolBar1 = buildToolBarBand(this, principal).ToolBar1;
    B_OK = addSpeedButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"), {},
                          style()->standardIcon(QStyle::SP_DialogOkButton));
    B_Cancela = addSpeedButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), {},
                               style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QToolButton *b : {B_OK, B_Cancela})
        b->setFixedSize(67, 25);

    buildTitulos();

    // one panel per criterion, eight in sight
    DBCtrlGrid1 = new QScrollArea(this);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setWidgetResizable(true);
    DBCtrlGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *conteudo = new QWidget(DBCtrlGrid1);
    m_layoutLinhas = new QVBoxLayout(conteudo);
    m_layoutLinhas->setContentsMargins(0, 0, 0, 0);
    m_layoutLinhas->setSpacing(0);
    // The stretch stays last: MostraLinhas inserts each new panel before it at the panel's own
    // index, so the panels stack from the top.
    m_layoutLinhas->addStretch(1);
    DBCtrlGrid1->setWidget(conteudo);
    DBCtrlGrid1->setFixedHeight(kLinhasVisiveis * kAlturaLinha + 2 * DBCtrlGrid1->frameWidth());
    principal->addWidget(DBCtrlGrid1);
    setFixedWidth(640);

    // the criteria rows: cached, never written anywhere
    Upd_Criterio.insertSql() << QStringLiteral("/* inserido para permitir inserir */");
    Upd_Criterio.modifySql() << QStringLiteral("/* inserido para permitir alterar */");
    Upd_Criterio.deleteSql() << QStringLiteral("/* inserido para permitir excluir */");
    Q_Criterio = new db::Query(QStringLiteral("Data_base"), this);
    Q_Criterio->setObjectName(QStringLiteral("Q_Criterio"));
    DeclaraCriterio(*Q_Criterio);
    // Cached updates with the comment-only statements of Upd_Criterio let the query insert, change
    // and delete rows that stay in its cache.
    Q_Criterio->setCachedUpdates(true);
    Q_Criterio->setUpdateObject(&Upd_Criterio);
    // Each inserted row gets its defaults through Q_CriterioAfterInsert; the destructor detaches
    // this hook.
    Q_Criterio->afterInsert = [this](db::Query &) { Q_CriterioAfterInsert(); };

    QryTeste = new db::Query(db::kDataBase, this);
    QryTeste->setObjectName(QStringLiteral("QryTeste"));

    // The panels follow Q_Criterio through its signals: a change in the set of rows rebuilds the
    // panels, a changed row refreshes its own panel, a move of the current row moves the
    // highlight.
    connect(Q_Criterio, &db::Query::opened, this, [this] { MostraLinhas(); });
    connect(Q_Criterio, &db::Query::closed, this, [this] { MostraLinhas(); });
    connect(Q_Criterio, &db::Query::rowsReset, this, [this] { MostraLinhas(); });
    connect(Q_Criterio, &db::Query::rowInserted, this, [this] { MostraLinhas(); });
    connect(Q_Criterio, &db::Query::rowRemoved, this, [this] { MostraLinhas(); });
    connect(Q_Criterio, &db::Query::rowChanged, this, [this](int linha) { MostraLinha(linha); });
    connect(Q_Criterio, &db::Query::currentChanged, this, [this] { MostraCorrente(); });

    connect(B_OK, &QToolButton::clicked, this, ui::guarded([this](bool) { B_OK1Click(); }));
    connect(B_Cancela, &QToolButton::clicked, this, ui::guarded([this](bool) { B_Cancela1Click(); }));

    // Opened empty here; Filtro opens it only if it is closed, so criteria stay between calls on
    // the same dialog.
    Q_Criterio->open();
}

/// The titles of the criteria columns and the navigator that adds or deletes a criterion.
void TF_FiltroGlobal2::buildTitulos()
{
    // titles and navigator
    auto *panel2 = new QFrame(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto *titulos = new QHBoxLayout(panel2);
    titulos->setContentsMargins(4, 4, 4, 2);
    const std::pair<const char *, QString> rotulos[] = {{"Label1", QStringLiteral("Critério de Seleção")},
                                                        {"Label2", QStringLiteral("Campo")},
                                                        {"Label3", QStringLiteral("Operador")},
                                                        {"Label4", QStringLiteral("Valor")}};
    for (const auto &[nome, texto] : rotulos) {
        auto *l = new QLabel(texto, panel2);
        l->setObjectName(QString::fromLatin1(nome));
        titulos->addWidget(l, 1);
    }
    DBNavigator1 = new QWidget(panel2);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    auto *nav = new QHBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    auto *nbInsert = new QToolButton(DBNavigator1);
    nbInsert->setObjectName(QStringLiteral("nbInsert"));
    nbInsert->setText(QStringLiteral("+"));
    nbInsert->setToolTip(QStringLiteral("Inserir registro"));
    auto *nbDelete = new QToolButton(DBNavigator1);
    nbDelete->setObjectName(QStringLiteral("nbDelete"));
    nbDelete->setText(QStringLiteral("-"));
    nbDelete->setToolTip(QStringLiteral("Excluir registro"));
    nav->addWidget(nbInsert);
    nav->addWidget(nbDelete);
    titulos->addWidget(DBNavigator1);
    // The dialog's layout is the principal vertical layout of the constructor, so buildTitulos
    // must run after it is set; Panel2 goes below the toolbar band and above DBCtrlGrid1.
    static_cast<QVBoxLayout *>(QWidget::layout())->addWidget(panel2);
    // (the criteria dataset is made after this; the buttons reach it when clicked)
    connect(nbInsert, &QToolButton::clicked, this, ui::guarded([this](bool) {
                // A new criterion is posted at once with the defaults of Q_CriterioAfterInsert.
                Q_Criterio->insert();
                Q_Criterio->post();
            }));
    // deletes without asking
    connect(nbDelete, &QToolButton::clicked, this, ui::guarded([this](bool) {
                if (Q_Criterio->isOpen() && !Q_Criterio->isEmpty())
                    Q_Criterio->deleteRecord();
            }));
}

TF_FiltroGlobal2::~TF_FiltroGlobal2()
{
    // Detaches the insert hook and every signal of Q_Criterio from the dialog before its members
    // are destroyed, since Q_Criterio, a child, outlives this body.
    Q_Criterio->afterInsert = nullptr;
    disconnect(Q_Criterio, nullptr, this, nullptr);
}

void TF_FiltroGlobal2::B_OK1Click()
{
    // done ends the modal loop in Filtro and sets the result it reads; OK is set by Filtro, not
    // here.
    done(QDialog::Accepted);
}

void TF_FiltroGlobal2::B_Cancela1Click()
{
    done(QDialog::Rejected);
}

// Defaults of a new row: connector "E", operator "IGUAL", and CampoDefault, the first field of the
// list's query, unless a column is already set.
void TF_FiltroGlobal2::Q_CriterioAfterInsert()
{
    Q_Criterio->fieldByName(kConector).setAsString(QStringLiteral("E"));
    Q_Criterio->fieldByName(kOperador).setAsString(QStringLiteral("IGUAL"));
    // a new row has no column chosen yet
    if (Q_Criterio->fieldByName(kCampo).isNull())
        Q_Criterio->fieldByName(kCampo).setAsString(CampoDefault);
}

void TF_FiltroGlobal2::DBComboBox2Change(int linha)
{
    // Reads the operator the panel has just written. Example: "IGUAL" clears value 2 only, "NULO"
    // clears both values, "ENTRE" keeps both.
    const QString operador = trimmed(Q_Criterio->valueAt(linha, 2));
    if (operador == QLatin1String("NULO"))
        Escreve(linha, kValor1, {});
    if (operador != QLatin1String("ENTRE"))
        Escreve(linha, kValor2, {});
    // The casts hold because m_linhas keeps only LinhaCriterio panels.
    if (auto *l = static_cast<LinhaCriterio *>(Linha(linha)))
        l->aplicaEstados();
}

void TF_FiltroGlobal2::DBEdit1Click(int linha)
{
    if (auto *l = static_cast<LinhaCriterio *>(Linha(linha)))
        l->aplicaEstados();
}

void TF_FiltroGlobal2::DBEdit2Click(int linha)
{
    if (auto *l = static_cast<LinhaCriterio *>(Linha(linha)))
        l->aplicaEstados();
}

QWidget *TF_FiltroGlobal2::Linha(int linha) const
{
    // nullptr for any index outside the panels, including the -1 that MostraCorrente passes when
    // Q_Criterio is closed.
    return linha >= 0 && linha < int(m_linhas.size()) ? m_linhas[size_t(linha)] : nullptr;
}

void TF_FiltroGlobal2::Escreve(int linha, const QString &campo, const QString &valor)
{
    // Each write is a full edit and post on the panel's row, moving the current row there first,
    // so the change is in the cache as soon as it is made.
    db::Query &q = *Q_Criterio;
    if (q.currentRow() != linha)
        q.moveTo(linha);
    q.edit();
    q.fieldByName(campo).setAsString(valor);
    q.post();
}

void TF_FiltroGlobal2::MostraLinhas()
{
    // A closed query counts as no rows, so closing it removes every panel.
    const int total = Q_Criterio->isOpen() ? Q_Criterio->recordCount() : 0;
    while (int(m_linhas.size()) > total) {
        // may run inside a signal of the panel itself: let it go once the event is done
        LinhaCriterio *l = m_linhas.back();
        m_linhas.pop_back();
        m_layoutLinhas->removeWidget(l);
        l->hide();
        l->deleteLater();
    }
    while (int(m_linhas.size()) < total) {
        // A new panel takes the next index; it is made as a child of the dialog and then moved
        // into the scroll area's content widget.
        auto *l = new LinhaCriterio(this, int(m_linhas.size()));
        l->setParent(DBCtrlGrid1->widget());
        l->setCampos(m_campos);
        m_layoutLinhas->insertWidget(int(m_linhas.size()), l);
        l->show();
        m_linhas.push_back(l);
    }
    // Every panel is shown again because deleting a row shifts the later rows down by one index
    // into other panels: after deleting row 2 of 5, panel 2 shows what was row 3.
    for (int i = 0; i < total; ++i)
        m_linhas[size_t(i)]->mostra();
    MostraCorrente();
}

void TF_FiltroGlobal2::MostraLinha(int linha)
{
    if (auto *l = static_cast<LinhaCriterio *>(Linha(linha)))
        l->mostra();
}

void TF_FiltroGlobal2::MostraCorrente()
{
    // -1 when closed, which highlights no panel and scrolls nowhere.
    const int corrente = Q_Criterio->isOpen() ? Q_Criterio->currentRow() : -1;
    for (size_t i = 0; i < m_linhas.size(); ++i)
        m_linhas[i]->marcaCorrente(int(i) == corrente);
    if (QWidget *l = Linha(corrente))
        DBCtrlGrid1->ensureWidgetVisible(l, 0, 0);
}

std::vector<filtro::Criterio> TF_FiltroGlobal2::Criterios()
{
    // Collects the rows in order, or none when Q_Criterio is closed.
    std::vector<filtro::Criterio> criterios;
    db::Query &q = *Q_Criterio;
    if (!q.isOpen())
        return criterios;
    for (q.first(); !q.eof(); q.next())
        criterios.push_back({q.fieldByName(kConector).asString(), q.fieldByName(kCampo).asString(),
                             q.fieldByName(kOperador).asString(), q.fieldByName(kValor1).asString(),
                             q.fieldByName(kValor2).asString()});
    // Leaves the first row current again after the walk to eof.
    q.first();
    return criterios;
}

void TF_FiltroGlobal2::GuardaParametros(db::Query &query, std::vector<ValorParametro> &valores)
{
    // Saves each parameter's kind and value in order; RestauraParametros matches them back by
    // position.
    valores.clear();
    for (const db::Param *p : query.params())
        valores.push_back({p->kind(), p->value()});
}

void TF_FiltroGlobal2::RestauraParametros(db::Query &query, const std::vector<ValorParametro> &valores)
{
    const std::vector<db::Param *> params = query.params();
    // Restores only as many parameters as both lists have; any extra on either side is left as it
    // is.
    for (size_t i = 0; i < params.size() && i < valores.size(); ++i) {
        db::Param &p = *params[i];
        const ValorParametro &v = valores[i];
        switch (v.kind) {
        case db::Param::Kind::Unbound:
            p.clear();
            break;
        case db::Param::Kind::Null:
            p.setNull();
            break;
        case db::Param::Kind::Float:
            p.setDouble(v.value.toDouble());
            break;
        case db::Param::Kind::Text:
            p.setText(v.value.toString());
            break;
        case db::Param::Kind::DateTime:
            p.setDateTime(v.value.toDateTime());
            break;
        }
    }
}

std::optional<db::Savepoint> TF_FiltroGlobal2::PontoDeRetorno(const QString &nome) const
{
    // Inside an open transaction a refused statement would spoil the rest of it on this
    // server: a savepoint keeps the refusal to the statement.
    db::Database *base = db::Database::byName(QryTeste->databaseName());
    // No savepoint when QryTeste's database is unknown, not connected or outside a transaction;
    // the callers then run the statement without one.
    if (!base || !base->isConnected() || !base->inTransaction())
        return std::nullopt;
    return std::optional<db::Savepoint>(std::in_place, *base, nome);
}

bool TF_FiltroGlobal2::TestaComando(const QStringList &corpo)
{
    // Inside a transaction a rejected test is rolled back to the savepoint and the transaction
    // goes on; outside one the rejection is only returned as false.
    std::optional<db::Savepoint> ponto = PontoDeRetorno(QStringLiteral("filtro_teste"));
    bool aceito = false;
    try {
        QryTeste->close();
        // catch (...) takes any exception from building, binding or opening, so each of them
        // counts as a rejected criterion.
        QryTeste->sql() = filtro::comandoTeste(corpo);
        RestauraParametros(*QryTeste, ParametersValues);
        QryTeste->open();
        aceito = true;
    } catch (...) {
        aceito = false;
    }
    // Closed on both paths, so QryTeste does not stay open after a test.
    QryTeste->close();
    // a savepoint that cannot be undone is a failure of its own, not of the criteria
    if (ponto) {
        if (aceito)
            ponto->release();
        else
            ponto->rollback();
    }
    return aceito;
}

bool TF_FiltroGlobal2::AbreComando(db::Query &MTable, const QStringList &comando)
{
    std::optional<db::Savepoint> ponto = PontoDeRetorno(QStringLiteral("filtro_abre"));
    // The list's query is closed before its statement changes; on failure it stays closed with the
    // new statement, and Filtro puts the old one back.
    MTable.close();
    MTable.sql() = comando;
    RestauraParametros(MTable, ParametersValues);
    try {
        MTable.open();
    } catch (const db::DbError &) {
        if (ponto)
            ponto->rollback();
        return false;
    }
    if (ponto)
        ponto->release();
    return true;
}

void TF_FiltroGlobal2::Filtro(db::Query &MTable)
{
    // The column choices are the list's field names in order; panels kept from an earlier call get
    // the new list and are shown again, since refilling the combo drops its selection.
    m_campos.clear();
    for (const db::Field *f : MTable.fields())
        m_campos << f->name();
    for (LinhaCriterio *l : m_linhas) {
        l->setCampos(m_campos);
        l->mostra();
    }
    // Assumes MTable has at least one field.
    CampoDefault = MTable.field(0).name();

    GuardaParametros(MTable, ParametersValues);
    // The saved parameters are dropped on every way out, the throw below included, and only after
    // the restore that a failed opening needs.
    const auto limpa = qScopeGuard([this] { ParametersValues.clear(); });

    // The statement as it was before the dialog: the base of the merge and what a failed opening
    // restores.
    const QStringList comando = MTable.sql();
    if (!Q_Criterio->isOpen())
        Q_Criterio->open();
    Q_Criterio->first();
    OK = false;

    // Waits until B_OK, B_Cancela or closing the window ends the dialog; any result but Accepted
    // leaves MTable as it was.
    ui::showModal(this);
    if (result() != QDialog::Accepted)
        return;

    const filtro::Filtro novo = filtro::aplicaCriterios(comando, Criterios(), filtro::colunasDe(MTable));
    // An invalid date shows its message and then throws db::Abort before MTable is touched, so the
    // caller gets the exception instead of a return.
    if (novo.falha == filtro::Falha::DataInvalida) {
        ui::messageDlg(QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"), ui::MsgKind::Error,
                       ui::Button::Ok, this);
        throw db::Abort();
    }
    if (novo.falha != filtro::Falha::Nenhuma || !TestaComando(novo.corpo)) {
        ui::messageDlg(QStringLiteral("Erro no Critério de Seleção!"), ui::MsgKind::Error, ui::Button::Ok,
                       this);
        return;
    }
    // The test runs the statement without rows; a failure that only rows bring out comes at
    // the opening, and the list goes back to the statement it had.
    if (!AbreComando(MTable, novo.comando())) {
        ui::messageDlg(QStringLiteral("Erro no Critério de Seleção!"), ui::MsgKind::Error, ui::Button::Ok,
                       this);
        MTable.close();
        MTable.sql() = comando;
        RestauraParametros(MTable, ParametersValues);
        MTable.open();
        return;
    }
    // OK is true only when the new statement opened on MTable.
    OK = true;
}

} // namespace pesagem::framework
