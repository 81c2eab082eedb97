/*
 * A shared lookup dialog. Open wraps the caller's statement in lines holding a WHERE marker and an
 * ORDER BY marker, opens it, shows or hides the search panel by style, runs the dialog modally and
 * returns one column of the chosen row. A search builds its condition through Condicao and
 * Predicado and puts it between the two markers; a click on a column title replaces the lines from
 * the ORDER BY marker on. Query's line list is the state that Open, the search and the sort share.
 * m_tag passes the style from Open to FormShow, and m_selecionarBusca carries a pending select-all
 * from FormShow to the event filter. Keys reach the menu actions through keyPressEvent, and each
 * action's handler runs through ui::guarded.
 */
#include "framework/C_PesquisaGlobal5.h"

#include "platform/db/Abort.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QToolButton>
#include <QVBoxLayout>

namespace pesagem::framework {

namespace {

// Both markers are SQL comments, so they never change what the statement returns; the search and
// the sort find them by an exact match on the trimmed line.
const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
const QString kOrderMarker = QStringLiteral("/* Clausula ORDER BY */");

// The list's order is what Open's DefaultOperator counts from 1, so 3 selects "Contendo".
// Predicado refuses any text that is not in this list.
const QStringList kOperadores = {
    QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
    QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
    QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>"),
};

// These three operators become LIKE patterns. Condicao uses this test to compare numbers and dates
// as text, and Predicado uses it to escape backslashes for LIKE.
bool isLike(const QString &operador)
{
    return operador == QLatin1String("Iniciado") || operador == QLatin1String("Finalizado") ||
           operador == QLatin1String("Contendo");
}

/// A column name as a quoted identifier, its double quotes doubled.
QString quotedName(const QString &name)
{
    // Doubling an embedded quote keeps the name a single identifier: a"b becomes "a""b".
    QString out = name;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

/// The last line of the statement that is `marker` (trimmed, as a whole line: a search text
/// holding the marker's words sits inside a condition line); -1 when none is.
int lastLineHolding(const QStringList &lines, const QString &marker)
{
    // The search runs from the end so that the dialog's own markers, which follow the caller's
    // statement or are appended after it, win over a matching line earlier in the statement.
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].trimmed() == marker)
            return i;
    return -1;
}

/// The hourglass for the length of a search or a sort.
struct WaitCursor {
    // The destructor restores the cursor even when Query->open throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

/// Closes the lookup's query when Open returns, on every path.
struct ClosesQuery {
    explicit ClosesQuery(db::Query *q) : query(q) {}
    // The destructor swallows any exception from close, because a throw here while another
    // exception unwinds Open would terminate the program.
    ~ClosesQuery()
    {
        try {
            query->close();
        } catch (...) {
        }
    }
    db::Query *query;
};

QToolButton *speedButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setFixedSize(70, 26);
    // With no focus, a click on a button leaves the focus in the search box or the grid.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { color: navy; font-weight: bold; }"));
    return b;
}

} // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(640, 420);

    // The build functions that follow fetch this layout through QWidget::layout(), so it must be
    // installed before they run; each of them adds its panel below the one before.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildToolBar();
    buildPesquisa();
    buildLista();
    buildMenus();
    // The dialog's background and the grid share PopupMenu1; the search box gets PopupMenu2
    // instead.
    for (QWidget *w : std::initializer_list<QWidget *>{this, DBGrid1}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &pos) { PopupMenu1->popup(w->mapToGlobal(pos)); });
    }
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(Word_Search->mapToGlobal(pos)); });

    // The filter watches the search box's focus-in events so that eventFilter can redo the
    // select-all.
    Word_Search->installEventFilter(this);

    connect(B_OK, &QToolButton::clicked, this, ui::guarded([this] { B_OKClick(); }));
    connect(B_Cancela, &QToolButton::clicked, this, ui::guarded([this] { B_CancelaClick(); }));
    connect(B_Localiza, &QToolButton::clicked, this, ui::guarded([this] { B_LocalizaClick(); }));
    connect(Word_Search, &QLineEdit::textChanged, this, ui::guarded([this] { Word_SearchChange(); }));
    connect(DBGrid1, &ui::DataGrid::titleClicked, this, ui::guarded([this](int c) { DBGrid1TitleClick(c); }));
    // A double click goes through B_OK->click(), so it takes the same path as the OK button.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, ui::guarded([this] { B_OK->click(); }));
    // a speed button's click runs its handler even when the button is disabled
    connect(Pesquisar1, &QAction::triggered, this, ui::guarded([this] { B_LocalizaClick(); }));
    // OK1 and Cancela1 click their buttons. Localizar1 goes through Localizar1Click, which also
    // moves the focus to the grid afterwards.
    connect(OK1, &QAction::triggered, this, ui::guarded([this] { B_OK->click(); }));
    connect(Cancela1, &QAction::triggered, this, ui::guarded([this] { B_Cancela->click(); }));
    connect(Localizar1, &QAction::triggered, this, ui::guarded([this] { Localizar1Click(); }));
}

/// The framework's white tool-bar band with OK, Cancela, Localizar and Tabela.
void TF_PesquisaGlobal5::buildToolBar()
{
    // The cast relies on the constructor having installed a QVBoxLayout before it calls this
    // function.
    auto *coluna = static_cast<QVBoxLayout *>(QWidget::layout());
    // the framework's white toolbar band
    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(37);
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette white = Panel_ToolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(white);
    auto *band = new QVBoxLayout(Panel_ToolBar);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    Panel_TopToolBar = new QFrame(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    ToolBar2 = new QFrame(Panel_ToolBar);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    auto *buttons = new QHBoxLayout(ToolBar2);
    buttons->setContentsMargins(2, 0, 2, 0);
    buttons->setSpacing(0);
    B_OK = speedButton(QStringLiteral("B_OK"), QStringLiteral("&OK"), ToolBar2);
    B_Cancela = speedButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), ToolBar2);
    B_Localiza = speedButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"), ToolBar2);
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    // The button starts disabled; Word_SearchChange enables it as soon as the search box holds any
    // text.
    B_Localiza->setEnabled(false);
    B_Tabela = speedButton(QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), ToolBar2);
    B_Tabela->setVisible(false);
    for (QToolButton *b : {B_OK, B_Cancela, B_Localiza, B_Tabela})
        buttons->addWidget(b);
    buttons->addStretch();
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    band->addWidget(Panel_TopToolBar);
    band->addWidget(ToolBar2, 1);
    band->addWidget(Bevel_Panel);
    coluna->addWidget(Panel_ToolBar);
}

/// The search panel: column, operator, searched text and case.
void TF_PesquisaGlobal5::buildPesquisa()
{
    auto *coluna = static_cast<QVBoxLayout *>(QWidget::layout());
    // the search panel
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *search = new QHBoxLayout(Panel1);
    search->setContentsMargins(6, 6, 6, 6);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(140);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // Item i is kOperadores[i], so Open's DefaultOperator - 1 indexes this combo directly.
    ComboBox2->addItems(kOperadores);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    // Maiúsculas is checked at first, and caixaEscolhida also falls back to it.
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    search->addWidget(ComboBox1);
    search->addWidget(ComboBox2);
    search->addWidget(Word_Search, 1);
    search->addWidget(RadioMaiuscula);
    search->addWidget(RadioMinuscula);
    search->addWidget(RadioIdentico);
    coluna->addWidget(Panel1);
}

/// The list and its dataset.
void TF_PesquisaGlobal5::buildLista()
{
    auto *coluna = static_cast<QVBoxLayout *>(QWidget::layout());
    // the list
    Query = new db::Query(db::kDataBase, this);
    Query->setObjectName(QStringLiteral("Query"));
    // afterOpen runs after every open (from Open, a search and a sort) and hides the ROWID column
    // each time.
    Query->afterOpen = [this](db::Query &) { QueryAfterOpen(); };
    DBGrid1 = new ui::DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setQuery(Query);
    coluna->addWidget(DBGrid1, 1);
}

/// The pop-up menus: each item clicks its button; the keys are dispatched in keyPressEvent.
void TF_PesquisaGlobal5::buildMenus()
{
    // menus: each item clicks its button; the keys are dispatched in keyPressEvent
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addAction(QStringLiteral("&Localizar"));
    Pesquisar1->setObjectName(QStringLiteral("Pesquisar1"));
    Pesquisar1->setShortcut(QKeySequence(Qt::Key_F3));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
    OK1->setObjectName(QStringLiteral("OK1"));
    // Return is the shortcut of both OK1 and Localizar1. keyPressEvent decides between them by
    // which widget has the focus.
    OK1->setShortcut(QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
    Cancela1->setObjectName(QStringLiteral("Cancela1"));
    Cancela1->setShortcut(QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addAction(QStringLiteral("Localizar"));
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    Localizar1->setShortcut(QKeySequence(Qt::Key_Return));
    for (QAction *a : {Pesquisar1, OK1, Cancela1, Localizar1})
        a->setShortcutContext(Qt::WidgetShortcut); // shown in the menu; the keys come through keyPressEvent
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    // The callback captures this. Query is a child that the base destructors delete later, so the
    // callback is cleared before the dialog's members are gone.
    Query->afterOpen = nullptr;
}

QVariant TF_PesquisaGlobal5::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString &OrderField)
{
    // The single instance is reused, so the result of the previous call is reset before anything
    // can throw or show.
    setResult(QDialog::Rejected);
    // closes is declared before the open, so the query closes on every way out: after a DbError
    // from open, and after the return value at the end has already been read.
    const ClosesQuery closes(Query);
    Query->close();
    Query->sql().clear();
    // With SQL "SELECT A FROM T" the list becomes: SELECT * FROM ( / SELECT A FROM T / ) Q / WHERE
    // marker / ORDER BY marker.
    Query->sql() << QStringLiteral("SELECT * FROM (") << SQL << QStringLiteral(") Q") << kWhereMarker
                 << kOrderMarker;
    // The ORDER BY line goes after the order marker, so a later title click replaces it.
    if (!OrderField.trimmed().isEmpty())
        Query->sql() << QStringLiteral("ORDER BY ") + quotedName(OrderField.trimmed());
    Query->open();

    if (Style == pgWordSearch) {
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        for (const db::Field *f : Query->fields())
            ComboBox1->addItem(f->name(), f->index()); // the item keeps its field's position
        // A DefaultField of 0 gives index -1, which leaves no column selected; B_LocalizaClick
        // then does nothing.
        ComboBox1->setCurrentIndex(DefaultField - 1);
        // The loop removes only the last item named ROWID, whatever its case.
        for (int i = ComboBox1->count() - 1; i >= 0; --i) {
            if (ComboBox1->itemText(i).toUpper() == QLatin1String("ROWID")) {
                ComboBox1->removeItem(i);
                break;
            }
        }
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        // FormShow reads the tag when the dialog is shown to choose where the focus starts.
        m_tag = 1;
    } else {
        B_Localiza->setVisible(false);
        Panel1->setVisible(false);
        Pesquisar1->setEnabled(false);
        m_tag = 0;
    }

    // Control returns here once B_OKClick accepts or B_CancelaClick rejects the dialog.
    ui::showModal(this);

    if (result() != QDialog::Accepted || !Query->isOpen())
        return {};
    // ResultField counts from 1, and the value comes from the query's current row, which is the
    // row the grid's cursor is on.
    return Query->field(ResultField - 1).value();
}

QString TF_PesquisaGlobal5::Predicado(const QString &operador, const QString &valor, bool backslashEscapes)
{
    // Checking the operator first means nothing else is built for text that is not an operator.
    if (!kOperadores.contains(operador))
        throw db::DbError(QStringLiteral("Operador de pesquisa inválido: %1").arg(operador));
    QString v = valor.trimmed();
    // The escapes are layered. For "a\b" with Contendo and backslashEscapes true, this step gives
    // a\\b, the next gives a\\\\b, and the server's literal reading then hands a\\b to LIKE, which
    // matches a single backslash.
    if (isLike(operador))
        v.replace(u'\\', QStringLiteral("\\\\")); // the server's LIKE escapes with a backslash
    if (backslashEscapes)
        v.replace(u'\\', QStringLiteral("\\\\"));
    // Quotes are doubled last, after the backslash steps: O'Neil becomes 'O''Neil'.
    v.replace(u'\'', QStringLiteral("''"));
    if (operador == QLatin1String("Contendo"))
        return QStringLiteral("LIKE '%") + v + QStringLiteral("%' ");
    if (operador == QLatin1String("Iniciado"))
        return QStringLiteral("LIKE '") + v + QStringLiteral("%' ");
    if (operador == QLatin1String("Finalizado"))
        return QStringLiteral("LIKE '%") + v + QStringLiteral("' ");
    return operador + QStringLiteral(" '") + v + QStringLiteral("' ");
}

QString TF_PesquisaGlobal5::Condicao(const QString &campo, db::FieldClass classe, const QString &operador,
                                     const QString &texto, Caixa caixa, bool backslashEscapes)
{
    const QString coluna = quotedName(campo);
    const bool like = isLike(operador);
    const QString t = texto.trimmed();
    switch (classe) {
    case db::FieldClass::Float: {
        // Under a LIKE operator the number is compared as text, so "Contendo 12" matches 312.5.
        if (like) {
            // a part of a number: digits, a sign in front, one decimal separator
            static const QRegularExpression digits(QStringLiteral("^-?[0-9]*(,[0-9]*)?$"));
            // "-12,5" and "12," pass; "1.5" fails, because only the comma is accepted as the
            // separator.
            if (!digits.match(t).hasMatch())
                throw fmt::ConvertError(QStringLiteral("'%1' não é um número válido").arg(t).toStdString());
            QString parte = t;
            // The comma becomes a dot to match the text the cast produces.
            parte.replace(u',', u'.');
            return QStringLiteral("CAST(") + coluna + QStringLiteral(" AS TEXT) ") +
                   Predicado(operador, parte, backslashEscapes);
        }
        const double numero = fmt::strToFloat(t);
        // Fifteen significant digits write a parsed 0.1 as "0.1" rather than as a long binary
        // expansion.
        return coluna + u' ' + Predicado(operador, QString::number(numero, 'g', 15), backslashEscapes);
    }
    case db::FieldClass::DateTime: {
        if (like) {
            // a part of a day as the operator sees it, "dd/mm/yyyy": digits and slashes
            static const QRegularExpression parts(QStringLiteral("^[0-9/]*$"));
            if (!parts.match(t).hasMatch())
                throw fmt::ConvertError(QStringLiteral("'%1' não é uma data válida").arg(t).toStdString());
            // With this format, "Contendo 03/2024" matches every day of March 2024.
            return QStringLiteral("to_char(") + coluna + QStringLiteral(", 'DD/MM/YYYY') ") +
                   Predicado(operador, t, backslashEscapes);
        }
        // A day alone compares the day of the column, whatever its time: a row of 10:00 on
        // 01/03/2024 is "= 01/03/2024". A day with a time compares the whole date-time.
        QDate dia;
        // A failure to read a day is swallowed here, because the text may still be a date-time. A
        // text that is neither still throws, from strToDateTime below.
        try {
            dia = fmt::strToDate(t);
        } catch (const fmt::ConvertError &) {
        }
        if (dia.isValid())
            return QStringLiteral("CAST(") + coluna + QStringLiteral(" AS DATE) ") +
                   Predicado(operador, dia.toString(QStringLiteral("yyyy-MM-dd")), backslashEscapes);
        const QDateTime data = fmt::strToDateTime(t);
        return coluna + u' ' +
               Predicado(operador, data.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), backslashEscapes);
    }
    default:
        break;
    }
    // Every other class of column arrives here. The value is cased like the column, so Maiusculas
    // with "ana" and Iniciado gives UPPER("NOME") LIKE 'ANA%'.
    switch (caixa) {
    case Caixa::Maiusculas:
        return QStringLiteral("UPPER(") + coluna + QStringLiteral(") ") +
               Predicado(operador, texto.toUpper(), backslashEscapes);
    case Caixa::Minusculas:
        return QStringLiteral("LOWER(") + coluna + QStringLiteral(") ") +
               Predicado(operador, texto.toLower(), backslashEscapes);
    case Caixa::Identico:
        break;
    }
    // Predicado trims the untrimmed text passed here.
    return coluna + u' ' + Predicado(operador, texto, backslashEscapes);
}

void TF_PesquisaGlobal5::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimized; only
    // a show made by the program sets the initial focus.
    if (!event->spontaneous())
        FormShow();
}

void TF_PesquisaGlobal5::FormShow()
{
    if (m_tag == 1) {
        Word_Search->setFocus();
        Word_Search->selectAll();
        // The flag keeps the select-all pending until the window's activation gives the search box
        // its focus again.
        m_selecionarBusca = true; // again when the window becomes active
    } else {
        DBGrid1->setFocus();
    }
}

bool TF_PesquisaGlobal5::eventFilter(QObject *watched, QEvent *event)
{
    // activating the window can drop the selection made when it was shown
    if (watched == Word_Search && event->type() == QEvent::FocusIn && m_selecionarBusca) {
        // The search box handles the event first, then the text is selected again. Only a focus
        // that comes from window activation clears the flag; earlier focus-ins keep it. Returning
        // true stops the event from being delivered twice.
        const bool ativou = static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason;
        Word_Search->event(event);
        if (ativou) {
            m_selecionarBusca = false;
            Word_Search->selectAll();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_PesquisaGlobal5::hideEvent(QHideEvent *event)
{
    // Clearing the flag keeps a stale select-all from acting on a later focus-in; FormShow sets it
    // again at the next show.
    m_selecionarBusca = false;
    QDialog::hideEvent(event);
}

void TF_PesquisaGlobal5::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is removed so that Enter on the numeric keypad counts as an unmodified key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return in the search box searches; anywhere else it confirms the selected row.
            if (focusWidget() == Word_Search)
                Localizar1->trigger();
            else
                OK1->trigger();
            event->accept();
            return;
        case Qt::Key_F3:
            Pesquisar1->trigger(); // disabled in pgSingle style
            event->accept();
            return;
        case Qt::Key_Escape:
            Cancela1->trigger();
            event->accept();
            return;
        default:
            break;
        }
    }
    // Any other key, or a key with modifiers, gets the dialog's default handling.
    QDialog::keyPressEvent(event);
}

void TF_PesquisaGlobal5::B_OKClick()
{
    accept();
}

void TF_PesquisaGlobal5::B_CancelaClick()
{
    reject();
}

void TF_PesquisaGlobal5::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::QueryAfterOpen()
{
    // Columns are matched by field name, whatever its case, so a ROWID column is hidden whatever
    // its position.
    for (int c = 0; c < DBGrid1->gridColumnCount(); ++c)
        DBGrid1->setColumnVisible(c, DBGrid1->columnFieldName(c).toUpper() != QLatin1String("ROWID"));
}

TF_PesquisaGlobal5::Caixa TF_PesquisaGlobal5::caixaEscolhida() const
{
    if (RadioMinuscula->isChecked())
        return Caixa::Minusculas;
    if (RadioIdentico->isChecked())
        return Caixa::Identico;
    return Caixa::Maiusculas;
}

bool TF_PesquisaGlobal5::servidorEscapaBarra() const
{
    // the driver knows whether the server reads a backslash in a literal as an escape
    const QSqlDatabase connection = db::Database::named(Query->databaseName()).connection();
    // The driver is asked to format a single backslash. If the literal it produces holds two, the
    // server reads backslashes as escapes. The probe runs on every search.
    QSqlField probe(QStringLiteral("v"), QMetaType(QMetaType::QString));
    probe.setValue(QStringLiteral("\\"));
    return connection.driver()->formatValue(probe).contains(QStringLiteral("\\\\"));
}

void TF_PesquisaGlobal5::B_LocalizaClick()
{
    const int item = ComboBox1->currentIndex();
    // A -1 index comes from a DefaultField out of range or an empty query.
    if (item < 0)
        return; // no column to search in
    const db::Field &campo = Query->field(ComboBox1->itemData(item).toInt());
    // the condition is built before the statement changes: a text that is not a number or a
    // date for its column stops here, with the list as it was
    const QString condicao =
        QStringLiteral("WHERE ") + Condicao(campo.name(), campo.fieldClass(), ComboBox2->currentText(),
                                            Word_Search->text(), caixaEscolhida(), servidorEscapaBarra());
    {
        const WaitCursor wait;
        QStringList &sql = Query->sql();
        const int where = lastLineHolding(sql, kWhereMarker);
        const int order = lastLineHolding(sql, kOrderMarker);
        if (where >= 0 && order > where) {
            sql.erase(sql.begin() + where, sql.begin() + order);
            sql.insert(where, kWhereMarker);
            sql.insert(where + 1, condicao);
        } else {
            // If the markers are missing or out of order, the WHERE marker, the condition and an
            // ORDER BY marker are all appended at the end.
            sql << kWhereMarker << condicao << kOrderMarker;
        }
        Query->open();
    }
    // The wait cursor has already ended here, before the matches are counted.
    Query->first();
    // With zero rows nothing more happens, so the list stays empty and the dialog stays open.
    if (Query->recordCount() == 1) {
        B_OK->click(); // a single match is the answer
    } else if (Query->recordCount() >= 2) {
        Query->first();
        // The Abort ends the calling handler, so Localizar1Click never reaches its change of
        // focus.
        throw db::Abort();
    }
}

void TF_PesquisaGlobal5::Localizar1Click()
{
    B_LocalizaClick(); // several matches stop here silently, the focus staying in the search box
    if (isVisible())   // a single match has ended the dialog
        DBGrid1->setFocus();
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(int column)
{
    // A grid column that has no field returns an empty name and is ignored.
    const QString campo = DBGrid1->columnFieldName(column);
    if (campo.isEmpty())
        return;
    const WaitCursor wait;
    QStringList &sql = Query->sql();
    const int order = lastLineHolding(sql, kOrderMarker);
    // The erase also removes the ORDER BY line that Open wrote for OrderField; everything before
    // the marker, including the search condition, is kept.
    if (order >= 0)
        sql.erase(sql.begin() + order, sql.end());
    // A click on the "Descrição" title appends ORDER BY "Descrição" after the marker.
    sql << kOrderMarker << QStringLiteral("ORDER BY ") + quotedName(campo);
    Query->open();
}

} // namespace pesagem::framework
