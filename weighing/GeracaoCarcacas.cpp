/*
 * Generates a lot's weighing rows in bulk and tells how many head the lot still has to weigh. Each
 * SQL text comes from a small builder. gera() takes the lot's lock and repeats the closed-lot and
 * exhausted-lot checks. It then reads the highest carcass numbers, writes the weighing times, and
 * inserts rows through two prepared statements whose shared parameters are bound once.
 * loteEsgotado() relies on saldoDoLote(), which counts weighed rows against head received through
 * the lot's purchase order.
 */
#include "weighing/GeracaoCarcacas.h"

#include "platform/db/Format.h"
#include "platform/db/PreparedStatement.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"
#include "weighing/ConsultasPesagem.h"
#include "weighing/EnderecoPesagem.h"
#include "weighing/ModeloPesagem.h"
#include "weighing/PesoClasse.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace pesagem::weighing::geracao {

namespace {

QStringList maioresNumeros()
{
    return {
        QStringLiteral("SELECT MAX(CARCACA1) CARCACA1, MAX(CARCACA2) CARCACA2"),
        QStringLiteral("  FROM ") + tabela::CarcacaPesagem,
        QStringLiteral(" WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

QStringList gravaHorarios()
{
    return {
        QStringLiteral("UPDATE ") + tabela::LoteAbate,
        QStringLiteral("   SET DATA_INICIO = :DATA_INICIO, DATA_FIM = :DATA_FIM"),
        QStringLiteral(" WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

QStringList insereCarcaca()
{
    return {
        QStringLiteral("INSERT INTO ") + tabela::CarcacaPesagem,
        QStringLiteral("  (ID_CARCACA_PESAGEM, ID_CLASSIFICACAO_PESAGEM, CARCACA1, CARCACA2, PESO1, PESO2,"),
        QStringLiteral("   ID_QUALIDADE_CARCACA, ID_TIPIFICACAO_GADO, ID_LOTE_ABATE, ID_ESPECIE_GADO, "
                       "ID_TIPIFICACAO_CARCACA,"),
        QStringLiteral(
            "   ID_ENDERECO_ALMOXARIFADO, ORIGEM, MODIFICADO, TARA, ID_OCORRENCIA_ABATE, NOME_TERMINAL,"),
        QStringLiteral("   ID_ENDERECO_ALMOXARIFADO_B, ID_TIPIFICACAO_GADO_B)"),
        QStringLiteral("VALUES"),
        QStringLiteral("  ((") + db::vendor::nextValueSql(sequencia::CarcacaPesagem) +
            QStringLiteral("), :ID_CLASSIFICACAO_PESAGEM, :CARCACA1, :CARCACA2, :PESO1, :PESO2,"),
        QStringLiteral("   :ID_QUALIDADE_CARCACA, :ID_TIPIFICACAO_GADO, :ID_LOTE_ABATE, :ID_ESPECIE_GADO, "
                       ":ID_TIPIFICACAO_CARCACA,"),
        QStringLiteral("   :ID_ENDERECO_ALMOXARIFADO, :ORIGEM, :MODIFICADO, :TARA, :ID_OCORRENCIA_ABATE, "
                       ":NOME_TERMINAL,"),
        QStringLiteral("   :ID_ENDERECO_ALMOXARIFADO_B, :ID_TIPIFICACAO_GADO_B)"),
        QStringLiteral("RETURNING ID_CARCACA_PESAGEM"),
    };
}

QStringList atualizaRegistroAbate()
{
    // The server's date-time expression is spliced into the text rather than bound, so the stamp
    // comes from the server and not from the workstation.
    const QString agora = db::vendor::serverDateTime();
    return {
        QStringLiteral("UPDATE ") + tabela::RegistroAbate,
        QStringLiteral("   SET ID_QUALIDADE = :ID_QUALIDADE, ID_TIPIFICACAO = :ID_TIPIFICACAO,"),
        QStringLiteral("       ID_TIPIFICACAO_B = :ID_TIPIFICACAO_B, ID_ENDERECO_ALMOXARIFADO = "
                       ":ID_ENDERECO_ALMOXARIFADO,"),
        QStringLiteral(
            "       ID_ENDERECO_ALMOXARIFADO_B = :ID_ENDERECO_ALMOXARIFADO_B, ID_ESPECIE = :ID_ESPECIE,"),
        QStringLiteral("       DATA_PESAGEM_BANDA_A = ") + agora +
            QStringLiteral(", DATA_PESAGEM_BANDA_B = ") + agora,
        QStringLiteral(" WHERE ID_CARCACA_PESAGEM = :ID_CARCACA_PESAGEM"),
    };
}

QStringList recusaLoteEncerrado()
{
    return comNomes(uR"(
SELECT {rotina::RecusaLoteEncerrado}(:ID_LOTE_ABATE)
)");
}

QStringList saldo()
{
    // PESADAS counts the lot's weighing rows. CABECAS sums the pen quantities that belong both to
    // this lot and to items of receipts under the lot's purchase order.
    return {
        QStringLiteral("SELECT (SELECT COUNT(C.ID_CARCACA_PESAGEM) FROM ") + tabela::CarcacaPesagem +
            QStringLiteral(" C"),
        QStringLiteral("         WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) PESADAS,"),
        QStringLiteral("       (SELECT SUM(LC.QUANTIDADE) FROM ") + tabela::RecebimentoGado +
            QStringLiteral(" R"),
        QStringLiteral("          JOIN ") + tabela::ItemRecebimentoGado +
            QStringLiteral(" I ON I.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO"),
        QStringLiteral("          JOIN ") + tabela::LoteAbateCurral +
            QStringLiteral(" LC ON LC.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO"),
        QStringLiteral("                                     AND LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE"),
        QStringLiteral("         WHERE R.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO) CABECAS"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

/// A value that is not given (0 or less) is written as null.
void bindOpcional(db::PreparedStatement &q, const QString &nome, double valor)
{
    // Example: an address of 0 or -1 binds null, while 15 binds 15. This is what makes 0 mean "not
    // given" in Pedido.
    if (valor > 0)
        q.setDouble(nome, valor);
    else
        q.setNull(nome);
}

} // namespace

QuantidadeInvalida::QuantidadeInvalida(double quantidade)
    : std::runtime_error(mensagem(quantidade).toStdString())
{
}

QString QuantidadeInvalida::mensagem(double quantidade)
{
    // Built from the same kMaximoCabecas that gera() and quantidadeDoPedido() compare against, so
    // the limit in the message matches the check.
    return QStringLiteral("Quantidade de Cabeças inválida (") + fmt::floatToStr(quantidade) +
           QStringLiteral("): um lote não recebe mais de ") +
           fmt::formatFloat(QStringLiteral("#,##0"), kMaximoCabecas) + QStringLiteral(" cabeças.");
}

int quantidadeDoPedido(double cabecas)
{
    // Compared as a double before any conversion: a value beyond the range of int converted
    // to int is undefined.
    if (!(std::fabs(cabecas) < double(kMaximoCabecas) + 1))
        throw QuantidadeInvalida(cabecas);
    // With maximum M, the value M+0.9 passes and truncates to M, while M+1 throws. NaN fails the
    // comparison and throws as well. A negative above -(M+1) passes and truncates toward zero.
    return int(std::trunc(cabecas));
}

ClassificacaoAusente::ClassificacaoAusente() : std::runtime_error(mensagem().toStdString()) {}

QString ClassificacaoAusente::mensagem()
{
    return QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada.");
}

int gera(const Pedido &pedido, const std::function<void()> &aoTerminar, const QString &databaseName,
         std::chrono::milliseconds espera)
{
    return gera(pedido, aoTerminar, Andamento(), databaseName, espera);
}

int gera(const Pedido &pedido, const std::function<void()> &aoTerminar, const Andamento &andamento,
         const QString &databaseName, std::chrono::milliseconds espera)
{
    // Checked before the lock is taken, so an oversized request never waits for the lot.
    if (pedido.quantidade > kMaximoCabecas)
        throw QuantidadeInvalida(pedido.quantidade);
    int geradas = 0;
    // Holds a failure from the insert phase so that aoTerminar can run after the lock's scope
    // ends; the failure is then rethrown.
    std::exception_ptr falha;
    {
        // The checks, the numbering and the inserts all run under the lot's lock, so that a
        // second workstation generating or importing on the lot waits for this run's last insert.
        const TravaLote trava(pedido.lote, databaseName, espera);

        // Checked again now that nobody else writes to the lot: closed by another workstation,
        // or weighed meanwhile. Nothing is written then, not even the times.
        {
            db::TempQuery q(databaseName);
            // Runs under the lock, so the closed-lot refusal reflects the lot's state at the
            // moment rows would be written. A refusal thrown here, or anywhere before the try
            // block, leaves without calling aoTerminar.
            q->sql() = recusaLoteEncerrado();
            q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(pedido.lote);
            try {
                q->open();
            } catch (const db::DbError &e) {
                relancaSeEmOutroEstado(e);
                throw;
            }
        }
        // A request of 0 skips the exhausted-lot test, writes the times and generates nothing.
        if (pedido.quantidade >= 1) {
            const QString esgotado =
                loteEsgotado(pedido.lote, pedido.quantidade, pedido.informarMortos, databaseName);
            if (!esgotado.isEmpty())
                throw LoteEsgotado(esgotado.toStdString());
        }

        double n = 0;
        {
            db::TempQuery q(databaseName);
            q->sql() = maioresNumeros();
            q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(pedido.lote);
            q->open();
            // Numbering continues from the larger of the two columns. Example: maxima 7 and 8 give
            // n = 8, so the first row gets 9 and 10 and the second gets 11 and 12.
            n = std::trunc(std::max(q->fieldByName(QStringLiteral("CARCACA1")).asFloat(),
                                    q->fieldByName(QStringLiteral("CARCACA2")).asFloat()));
        }
        {
            // Written even when nothing is generated afterwards.
            db::TempQuery q(databaseName);
            q->sql() = gravaHorarios();
            q->paramByName(QStringLiteral("DATA_INICIO")).setDateTime(pedido.inicio);
            q->paramByName(QStringLiteral("DATA_FIM")).setDateTime(pedido.termino);
            q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(pedido.lote);
            q->execSql();
        }

        try {
            endereco::Validador validador(databaseName);
            // Both statements are prepared once and reused for every row. Only the classification,
            // the two numbers and the key change per row.
            db::PreparedStatement insere(databaseName, insereCarcaca());
            db::PreparedStatement registro(databaseName, atualizaRegistroAbate());
            QVariant classe; // looked up with the first row: the same class for the whole run

            // What every row has in common.
            insere.setDouble(QStringLiteral("PESO1"), 0);
            insere.setDouble(QStringLiteral("PESO2"), 0);
            insere.setDouble(QStringLiteral("ID_QUALIDADE_CARCACA"), pedido.qualidade);
            insere.setDouble(QStringLiteral("ID_TIPIFICACAO_GADO"), pedido.tipificacaoA);
            insere.setDouble(QStringLiteral("ID_LOTE_ABATE"), pedido.lote);
            insere.setDouble(QStringLiteral("ID_ESPECIE_GADO"), pedido.especie);
            insere.setDouble(QStringLiteral("ID_TIPIFICACAO_CARCACA"), pedido.tipificacaoCarcaca);
            bindOpcional(insere, QStringLiteral("ID_ENDERECO_ALMOXARIFADO"), pedido.enderecoA);
            insere.setText(QStringLiteral("ORIGEM"), OrigemModulo);
            insere.setDouble(QStringLiteral("MODIFICADO"), 0);
            insere.setDouble(QStringLiteral("TARA"), pedido.tara);
            bindOpcional(insere, QStringLiteral("ID_OCORRENCIA_ABATE"), pedido.ocorrencia);
            insere.setText(QStringLiteral("NOME_TERMINAL"), pedido.terminal);
            bindOpcional(insere, QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B"), pedido.enderecoB);
            bindOpcional(insere, QStringLiteral("ID_TIPIFICACAO_GADO_B"), pedido.tipificacaoB);
            registro.setDouble(QStringLiteral("ID_QUALIDADE"), pedido.qualidade);
            registro.setDouble(QStringLiteral("ID_TIPIFICACAO"), pedido.tipificacaoA);
            bindOpcional(registro, QStringLiteral("ID_TIPIFICACAO_B"), pedido.tipificacaoB);
            bindOpcional(registro, QStringLiteral("ID_ENDERECO_ALMOXARIFADO"), pedido.enderecoA);
            bindOpcional(registro, QStringLiteral("ID_ENDERECO_ALMOXARIFADO_B"), pedido.enderecoB);
            registro.setDouble(QStringLiteral("ID_ESPECIE"), pedido.especie);

            // Andamento receives (rows done, rows asked) before each row. Returning false stops
            // the run, and the rows already committed stay.
            for (int i = 0; i < pedido.quantidade; ++i) {
                // Stopped by the operator: between two rows, the rows made staying.
                if (andamento && !andamento(geradas, pedido.quantidade))
                    break;
                // Runs only when at least one side has an address. The check repeats before every
                // row instead of once per run.
                if (pedido.enderecoA > 0 || pedido.enderecoB > 0)
                    validador.validaBandas(pedido.enderecoA, pedido.enderecoB, pedido.especie);

                // Looked up with the first row actually generated. A run that is stopped first, or
                // asked for 0 rows, never looks it up and so never throws ClassificacaoAusente.
                if (!classe.isValid()) {
                    db::TempQuery q(databaseName);
                    q->sql() = consultas::classificacaoPesagem();
                    q->paramByName(QStringLiteral("ID_ESPECIE_GADO")).setDouble(pedido.especie);
                    q->paramByName(QStringLiteral("PESO")).setDouble(pesoParaClasse(pedido.pesoClasse));
                    q->paramByName(QStringLiteral("CODIGO_EMPRESA")).setDouble(pedido.empresa);
                    q->open();
                    if (q->isEmpty())
                        throw ClassificacaoAusente();
                    classe = q->fieldByName(QStringLiteral("ID_CLASSIFICACAO_PESAGEM")).value();
                }

                insere.setDouble(QStringLiteral("ID_CLASSIFICACAO_PESAGEM"), classe.toDouble());
                // Pre-increment: each row takes the next two numbers, side A first, then side B.
                insere.setDouble(QStringLiteral("CARCACA1"), ++n);
                insere.setDouble(QStringLiteral("CARCACA2"), ++n);
                // The key is the sequence's next value, taken by the insert itself.
                try {
                    insere.open();
                } catch (const db::DbError &e) {
                    if (e.sqlState() == QLatin1String("42P01")) // the sequence is missing
                        throw db::DbError(QStringLiteral("Sequence ") + sequencia::CarcacaPesagem +
                                          QStringLiteral(" não existe!"));
                    relancaSeEmOutroEstado(e); // closed by another workstation meanwhile
                    throw;
                }
                // The key returned by the insert ties the slaughter-record update to this row. The
                // row is counted only after that update succeeds.
                const double id = insere.value(0, QStringLiteral("ID_CARCACA_PESAGEM")).toDouble();
                registro.setDouble(QStringLiteral("ID_CARCACA_PESAGEM"), id);
                registro.exec();
                ++geradas;
            }
            // A final report when every row was made, so a progress display can reach the total.
            // With quantidade 0 it reports (0, 0).
            if (andamento && geradas == pedido.quantidade)
                andamento(geradas, pedido.quantidade);
        } catch (...) {
            // Catching everything here lets the lock's scope close normally before the failure
            // propagates.
            falha = std::current_exception();
        }
    }
    // Once, whatever ended the loop; the lock is free by now.
    if (aoTerminar)
        aoTerminar();
    if (falha)
        std::rethrow_exception(falha);
    // Fewer than quantidade when Andamento stopped the run.
    return geradas;
}

Saldo saldoDoLote(double lote, const QString &databaseName)
{
    db::TempQuery q(databaseName);
    q->sql() = saldo();
    q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(lote);
    q->open();
    // A missing lot row gives zero head and zero weighed, so loteEsgotado then refuses any
    // positive quantity.
    if (q->isEmpty())
        return {};
    return {q->fieldByName(QStringLiteral("CABECAS")).asFloat(),
            q->fieldByName(QStringLiteral("PESADAS")).asFloat()};
}

QString loteEsgotado(double lote, double quantidade, double informarMortos, const QString &databaseName)
{
    // Any nonzero value, negatives included, turns the test off.
    if (informarMortos != 0)
        return QString();
    const Saldo s = saldoDoLote(lote, databaseName);
    const double restante = s.cabecas - s.pesadas;
    // Example: 50 received and 48 weighed leave 2. A request of 2 passes; a request of 3 returns
    // the message with 3, 2, 50 and 48.
    if (restante >= quantidade)
        return QString();
    return QStringLiteral("Operação não permitida! Quantidade de animais informada(") +
           fmt::floatToStr(quantidade) + QStringLiteral(") ultrapassou a quantidade restante do Lote (") +
           fmt::floatToStr(restante) + QStringLiteral("), (Recebidas = ") + fmt::floatToStr(s.cabecas) +
           QStringLiteral(") - (Pesadas = ") + fmt::floatToStr(s.pesadas) + QStringLiteral(")!");
}

} // namespace pesagem::weighing::geracao
