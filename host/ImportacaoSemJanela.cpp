#include "host/ImportacaoSemJanela.h"

#include "common/RotinasComuns.h"
#include "host/DataModule_Library.h"
#include "host/Library.h"
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/Secret.h"
#include "weighing/import/ImportacaoArquivo.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <memory>

namespace pesagem::host {

using namespace pesagem::weighing;

namespace {

/// The signal that asked the run to stop, or 0.
volatile std::sig_atomic_t g_sinal = 0;

/// The run was asked to stop.
struct Interrupcao {
    int sinal;
};

void verificaInterrupcao()
{
    if (const int sinal = g_sinal)
        throw Interrupcao{sinal};
}

/// Follows a phase of the run: stops it when a signal came, shows it on a terminal.
Progresso acompanha(const Progresso &terminal)
{
    return [terminal](qint64 posicao, qint64 maximo) {
        verificaInterrupcao();
        if (terminal)
            terminal(posicao, maximo);
    };
}

void mensagem(const QString &texto)
{
    // A message may quote what the server or libpq said: no password of the session goes with it.
    const QString linha = db::hideSecrets(umaLinha(texto), {db::connectionPassword(ConexaoDoHost()),
                                                            qEnvironmentVariable("PGPASSWORD"),
                                                            TDataModule_Library::rolePassword()});
    std::fprintf(stderr, "%s\n", linha.toUtf8().constData());
    std::fflush(stderr);
}

/// Whether the session's connection is gone (the server restarted or ended it).
bool conexaoPerdida()
{
    return db::connectionLost(ConexaoDoHost());
}

/// "\rLendo o arquivo: 120/2000" rewritten in place, at most once per percent.
Progresso progressoNoTerminal(const char *etapa)
{
    auto ultimo = std::make_shared<qint64>(-1);
    return [etapa, ultimo](qint64 posicao, qint64 maximo) {
        const qint64 passo = maximo > 100 ? maximo / 100 : 1;
        if (posicao != maximo && *ultimo >= 0 && posicao - *ultimo < passo)
            return;
        *ultimo = posicao;
        std::fprintf(stderr, "\r%s: %lld/%lld", etapa, static_cast<long long>(posicao),
                     static_cast<long long>(maximo));
        if (posicao == maximo)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

} // namespace

QString umaLinha(const QString &texto)
{
    static const QRegularExpression quebras(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString t = texto;
    return t.replace(quebras, QStringLiteral(" ")).trimmed();
}

void Interromper(int sinal) noexcept
{
    if (g_sinal == 0)
        g_sinal = sinal;
}

int ImportarArquivo(const QString &arquivo, double idLoteAbate, bool progresso)
{
    if (arquivo.trimmed().isEmpty()) {
        mensagem(QStringLiteral("Arquivo não selecionado!"));
        return kImportacaoArquivo;
    }
    if (!QFileInfo::exists(arquivo)) {
        mensagem(QStringLiteral("Arquivo não encontrado!"));
        return kImportacaoArquivo;
    }
    ImportacaoArquivo::Etapa etapa = ImportacaoArquivo::Etapa::Leitura;
    try {
        const double empresa = common::EmpresaAtual();
        verificarLoteImportavel(idLoteAbate);
        const ContextoImportacao contexto = contextoDoLote(idLoteAbate, empresa);
        const LeiauteImportacao leiaute = carregarLeiaute(empresa);
        arquivo::TextoArquivo texto;
        try {
            texto = arquivo::lerArquivo(arquivo);
        } catch (const ErroArquivo &e) {
            mensagem(e.mensagem());
            return kImportacaoArquivo;
        }
        verificaInterrupcao();
        ImportacaoArquivo importacao(leiaute, contexto);
        try {
            importacao.executar(
                texto, acompanha(progresso ? progressoNoTerminal("Lendo o arquivo") : Progresso()),
                acompanha(progresso ? progressoNoTerminal("Gravando as carcaças") : Progresso()));
        } catch (...) {
            etapa = importacao.etapa();
            throw;
        }
        std::printf("%s\n", QStringLiteral("Importação do arquivo concluída: %1 animais gravados no lote %2.")
                                .arg(importacao.conjunto().animais().size())
                                .arg(idLoteAbate)
                                .toUtf8()
                                .constData());
        std::fflush(stdout);
        return kImportacaoGravada;
    } catch (const Interrupcao &i) {
        // Stopped before the commit: the transaction was rolled back.
        if (progresso)
            std::fputc('\n', stderr);
        return 128 + i.sinal;
    } catch (const std::exception &e) {
        if (progresso)
            std::fputc('\n', stderr);
        // A lost connection is one sentence, not libpq's lines: before the lot was written the
        // host says it; after, the lot is there and only its file is missing.
        if (conexaoPerdida()) {
            if (etapa != ImportacaoArquivo::Etapa::Arquivo)
                return kImportacaoSemConexao;
            mensagem(QStringLiteral("Atenção! O lote foi gravado, mas o arquivo não foi guardado com ele: a "
                                    "conexão com o banco de dados foi perdida."));
            return kImportacaoSemArquivo;
        }
        mensagem(QString::fromUtf8(e.what()));
        switch (etapa) {
        case ImportacaoArquivo::Etapa::Gravacao:
            // The checks repeated under the lot's lock refuse the file as the others do.
            if (dynamic_cast<const ErroImportacao *>(&e))
                return kImportacaoRecusada;
            return kImportacaoGravacao;
        case ImportacaoArquivo::Etapa::Arquivo:
            return kImportacaoSemArquivo;
        default:
            break;
        }
        if (dynamic_cast<const ErroImportacao *>(&e) || dynamic_cast<const fmt::ConvertError *>(&e))
            return kImportacaoRecusada;
        return kImportacaoFalhou;
    } catch (...) {
        mensagem(QStringLiteral("Erro desconhecido."));
        return kImportacaoFalhou;
    }
}

} // namespace pesagem::host
