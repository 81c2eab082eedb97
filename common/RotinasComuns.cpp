/*
 * Shared helpers for the module's windows. Most of them open a short-lived TempQuery on the main
 * database, run one statement built from vendor-specific fragments, and read one named column
 * back. The only state kept between calls is a process-wide flag: entry windows set it and the
 * audit writer reads it. The audit writer, the sequence reader and the dataset change test add the
 * rules described below. The text helpers work without the database.
 */
#include "common/RotinasComuns.h"

#include "platform/db/DatabaseName.h"
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"

#include <QRegularExpression>

#include <unistd.h>

namespace pesagem::common {

namespace {

// Process-wide, and only ever set to true by MarcaJanelaEntrada; GravaLogAuditoria writes nothing
// while it is false.
bool g_janelaEntrada = false;

/// Trims blanks and control characters at both ends (characters up to U+0020).
QString trimControl(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    // Example: " \tABC\n" skips the space and tab at the front and the newline at the end, giving
    // "ABC"; an all-blank string ends with b == e and returns an empty string.
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

/// The computer name as the operating system gives it, at most 15 characters.
QString computerName()
{
    char name[256] = {};
    // The array is zero-filled and one byte is held back from the call, so the name stays
    // terminated even when it is cut short; a failing call gives an empty name.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    // Example: a host name of 20 characters keeps only its first 15.
    return QString::fromLocal8Bit(name).left(15);
}

/// A value as text, the way a field gives its value as text.
QString textOf(const QVariant &v)
{
    // Invalid and null values both give an empty text, so DataSetAlterado treats them as the same
    // value.
    if (!v.isValid() || v.isNull())
        return {};
    // Doubles and date-times go through the platform formatting, so two values compare by their
    // formatted text rather than their binary form.
    if (v.userType() == QMetaType::Double)
        return fmt::floatToStr(v.toDouble());
    if (v.userType() == QMetaType::QDateTime)
        return fmt::dateTimeToStr(v.toDateTime());
    return v.toString();
}

} // namespace

QString MaiusculasAscii(const QString &text)
{
    QString s = text;
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

void MarcaJanelaEntrada()
{
    g_janelaEntrada = true;
}
bool JanelaEntradaCriada()
{
    return g_janelaEntrada;
}

void GravaLogAuditoria(const QString &log, const QString &action, const QString &form)
{
    const QVariant ativa = ValorConfiguracao(QStringLiteral("ativa_log_auditoria"));
    // Goes on only when the setting reads back as a double equal to 0; a null, a non-number or any
    // other number returns without writing.
    if (!ativa.isValid() || ativa.userType() != QMetaType::Double || ativa.toDouble() != 0.0)
        return;
    // Sessions of the NOVRA account, and calls made before any entry window was created, leave no
    // record.
    if (UsuarioAtual() == QLatin1String("NOVRA") || !g_janelaEntrada)
        return;
    db::TempQuery q(db::kDataBase);
    // User and timestamp are server-side expressions, so the record carries the server's account
    // and clock, not the workstation's.
    q->sql() << QStringLiteral("insert into novra.log_novra (usuario, data, form, action, observacao)")
             << QStringLiteral("values (") + db::vendor::currentUser() + QStringLiteral(", ") +
                    db::vendor::serverDateTime() + QStringLiteral(", :form, :action, :log)");
    q->paramByName(QStringLiteral("form")).setText(form);
    q->paramByName(QStringLiteral("action")).setText(action);
    q->paramByName(QStringLiteral("log")).setText(log);
    try {
        // Written and committed with the session's work, as a block ending in COMMIT does.
        db::vendor::execCommitting(*q);
    } catch (const db::DbError &e) {
        // An audited action is never done unaudited: a record the server refuses stops the action
        // with a sentence (inside a transaction only the insert is undone, and the transaction
        // stays open). A lost connection fails as it is.
        if (e.sqlState().isEmpty())
            throw;
        // Only the first line of the server's message is kept; e.g. "ERROR:  permission
        // denied\nDETAIL ..." becomes "permission denied" once the severity prefix and spaces are
        // removed.
        QString causa = e.databaseText().section(QLatin1Char('\n'), 0, 0);
        static const QRegularExpression severidade(QStringLiteral("^\\s*[A-ZÂ]+:\\s*"));
        causa = causa.remove(severidade).trimmed();
        // A message that held nothing but a severity word falls back to the exception's own text.
        if (causa.isEmpty())
            causa = QString::fromUtf8(e.what());
        throw db::DbError(
            QStringLiteral("O registro de auditoria não pôde ser gravado (%1); nada foi feito.").arg(causa));
    }
}

QString NomeEmpresa(double codigo)
{
    // Zero and negative codes mean every company and skip the database.
    if (codigo <= 0)
        return QStringLiteral("<Todas>");
    db::TempQuery q(db::kDataBase);
    q->sql() << "select RAZAO_SOCIAL NOME from NOVRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa";
    q->paramByName(QStringLiteral("empresa")).setDouble(codigo);
    q->open();
    // An unknown code gives no row, and the header promises an empty string in that case.
    return MaiusculasAscii(q->fieldByName(QStringLiteral("NOME")).asString());
}

QString UsuarioAtual()
{
    db::TempQuery q(db::kDataBase);
    // The quoted alias keeps the column name exactly "USER", which is the name fieldByName looks
    // up.
    q->sql() << QStringLiteral("select ") + db::vendor::currentUser() + QStringLiteral(" \"USER\" from dual");
    q->open();
    return q->fieldByName(QStringLiteral("USER")).asString();
}

QVariant BuscaCampo(const QString &tabela, const QString &campo, const QString &campoChave,
                    const QString &condicao, const QVariant &valor)
{
    db::TempQuery q(db::kDataBase);
    q->sql() << QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela +
                    QStringLiteral(" WHERE ") + campoChave + QStringLiteral(" = :1");
    if (!condicao.isEmpty())
        q->sql() << QStringLiteral("AND (") + condicao + QStringLiteral(")");
    // The key is bound as text, as the callers' keys are numbers or codes alike.
    QString texto;
    // Numbers are written with up to 15 significant digits in 'g' form, so 42 binds as "42" and
    // 1234.5 as "1234.5", with no trailing ".0".
    if (valor.userType() == QMetaType::Double || valor.userType() == QMetaType::Float ||
        valor.userType() == QMetaType::Int || valor.userType() == QMetaType::LongLong)
        texto = QString::number(valor.toDouble(), 'g', 15);
    else
        texto = valor.toString();
    q->paramByName(QStringLiteral("1")).setText(texto);
    q->open();
    // No row gives an invalid QVariant.
    if (q->isEmpty())
        return {};
    return q->field(0).value();
}

QVariant ValorConfiguracao(const QString &nome)
{
    db::TempQuery q(db::kDataBase);
    // The setting name is used as the column selected from the configuration row.
    q->sql() << QStringLiteral("SELECT ") + nome + QStringLiteral(" FROM NOVRA.CONFIG_NOVRA");
    q->open();
    if (q->isEmpty())
        return {};
    return q->fieldByName(nome).value();
}

int EmpresaAtual()
{
    db::TempQuery q(db::kDataBase);
    q->sql() << QStringLiteral("select ") +
                    db::vendor::routineName(QStringLiteral("novra.pkg_novra.get_empresa")) +
                    QStringLiteral("() EMPRESA from dual");
    q->open();
    return static_cast<int>(q->fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

double ProximoSequencial(const QString &nomeSequence)
{
    // Trimmed first, so a name with trailing blanks or a newline still reaches the sequence.
    const QString nome = trimControl(nomeSequence);
    try {
        db::TempQuery q(db::kDataBase);
        q->sql() << db::vendor::nextValueSql(nome);
        q->open();
        return q->fieldByName(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const std::exception &) {
        // Any failure, a lost connection included, is reported as a missing sequence under the
        // trimmed name.
        throw db::DbError(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    }
}

QDateTime DataServidor()
{
    db::TempQuery q(db::kDataBase);
    q->sql() << QStringLiteral("select ") + db::vendor::serverDateTime() +
                    QStringLiteral(" \"Data\" from dual");
    q->open();
    return q->fieldByName(QStringLiteral("Data")).asDateTime();
}

bool DataSetAlterado(const db::Query *dataSet)
{
    // A null dataset, a closed one, or one with no current row counts as unchanged.
    if (!dataSet || !dataSet->isOpen() || dataSet->currentRow() < 0)
        return false;
    for (const db::Field *f : dataSet->fields()) {
        // Large-text fields rely on their own modified flag instead of a text comparison, in every
        // state.
        if (f->fieldClass() == db::FieldClass::LargeText) {
            if (f->isModified())
                return true;
            continue;
        }
        if (dataSet->state() == db::Query::State::Edit) {
            // Editing compares formatted texts, so a field set back to the value it held counts as
            // unchanged.
            if (textOf(f->value()) != textOf(f->oldValue()))
                return true;
        } else if (dataSet->state() == db::Query::State::Insert) {
            // Inserting counts any field that already holds a value as a change.
            if (!f->isNull())
                return true;
        }
    }
    return false;
}

QString NomeTerminal()
{
    const QString cliente = qEnvironmentVariable("ClientName");
    const QString aparado = trimControl(cliente);
    // Tests run on the trimmed text but the untrimmed value is returned; e.g. "PC1" (3 characters)
    // or "Console" falls back to the host name, while "CAIXA02" is used as it stands.
    const bool usaComputador = aparado.isEmpty() || aparado == QLatin1String("Console") ||
                               aparado == QLatin1String("MS Sans Serif") || aparado.size() < 4 ||
                               cliente.contains(QLatin1Char('?')) || cliente.contains(QChar(0x00FF));
    return MaiusculasAscii(usaComputador ? computerName() : cliente);
}

} // namespace pesagem::common
