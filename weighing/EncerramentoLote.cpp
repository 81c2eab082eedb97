/*
 * Carries out the parts of closing and reopening a lot that need no window: the audit text and its
 * log entry, the invoicing-release lookup, and the two server routines. Both routines go through
 * one helper. It binds lot and company, commits, and turns the server's wrong-state refusal into
 * LoteEmOutroEstado, which carries the server's own sentence.
 */
#include "weighing/EncerramentoLote.h"

#include "common/RotinasComuns.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"
#include "weighing/ModeloPesagem.h"

#include <QRegularExpression>

namespace pesagem::weighing::encerramento {

namespace {

using db::kDataBase;

/// SQLSTATE with which the closing and reopening routines refuse a lot that is already in the
/// state asked for (object not in prerequisite state).
const QString kLoteEmOutroEstado = QStringLiteral("55000");

/// The server's sentence alone: its first line without the severity ("ERROR:  ", "ERRO:  ").
QString frase(const db::DbError &e)
{
    // Uses the server's text, falling back to what() only when the driver gave none. Example:
    // "ERROR:  lote já encerrado\nDETAIL: ..." keeps its first line, then loses its severity
    // prefix, leaving "lote já encerrado".
    QString texto = e.databaseText().isEmpty() ? QString::fromUtf8(e.what()) : e.databaseText();
    texto = texto.section(QLatin1Char('\n'), 0, 0);
    static const QRegularExpression severidade(QStringLiteral("^\\s*[A-ZÂ]+:\\s*"));
    return texto.remove(severidade).trimmed();
}

/// Runs a lot routine with the lot and the company, as a block that commits.
void chamaRotinaDoLote(const QString &nome, double idLoteAbate, double codigoEmpresa)
{
    db::TempQuery q(kDataBase);
    q->sql() << db::vendor::callSql(db::vendor::routineName(nome),
                                    QStringLiteral(":p_id_lote_abate, :p_codigo_empresa"));
    q->paramByName(QStringLiteral("p_id_lote_abate")).setDouble(idLoteAbate);
    q->paramByName(QStringLiteral("p_codigo_empresa")).setDouble(codigoEmpresa);
    try {
        // Commits in the same step, so the new state is visible to other workstations at once. Any
        // error other than SQLSTATE 55000 propagates unchanged.
        db::vendor::execCommitting(*q);
    } catch (const db::DbError &e) {
        if (e.sqlState() == kLoteEmOutroEstado)
            throw LoteEmOutroEstado(frase(e).toStdString());
        throw;
    }
}

} // namespace

QString textoAuditoria(const QString &legenda, const QString &lote, const QString &usuario,
                       const QDateTime &data)
{
    // Example: caption "&Encerrar" and lot "12" give "(&Encerrar) - Lote: 12 - Usuário: ", then
    // the user, " - Data: " and the formatted date.
    return QStringLiteral("(") + legenda + QStringLiteral(") - ") + QStringLiteral("Lote: ") + lote +
           QStringLiteral(" - Usuário: ") + usuario + QStringLiteral(" - Data: ") + fmt::dateTimeToStr(data);
}

QString registraAuditoria(const QString &legenda, const QString &lote)
{
    const QString usuario = common::UsuarioAtual();
    // The server's clock dates the entry, not the workstation's. The text is returned so the
    // caller can keep it.
    const QString texto = textoAuditoria(legenda, lote, usuario, common::DataServidor());
    common::GravaLogAuditoria(texto, QStringLiteral("update"), QStringLiteral("F_CarcacaPesagem"));
    return texto;
}

bool liberadoParaFaturamento(double idLoteAbate)
{
    db::TempQuery q(kDataBase);
    q->sql() << QStringLiteral("SELECT DATA_LIBERACAO_FAT FROM ") + tabela::LoteAbate
             << QStringLiteral(" WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE");
    q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(idLoteAbate);
    q->open();
    // A lot with no row counts as not released, the same as one whose DATA_LIBERACAO_FAT is null.
    return !q->isEmpty() && !q->fieldByName(QStringLiteral("DATA_LIBERACAO_FAT")).isNull();
}

void encerrarPesagem(double idLoteAbate, double codigoEmpresa)
{
    chamaRotinaDoLote(rotina::EncerrarPesagem, idLoteAbate, codigoEmpresa);
}

void liberarPesagem(double idLoteAbate, double codigoEmpresa)
{
    chamaRotinaDoLote(rotina::LiberarPesagem, idLoteAbate, codigoEmpresa);
}

} // namespace pesagem::weighing::encerramento
