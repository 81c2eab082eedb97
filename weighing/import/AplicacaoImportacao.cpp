/*
 * Builds a working set of animals in memory from the line records of a scale file, then writes it
 * to the slaughter lot in one transaction. aplicar turns each record into a new animal, or
 * completes one whose sequence number was already seen. Along the way it reclassifies age and
 * species and looks up the weight class, and each instance caches the database lookups this needs.
 * gravar takes the lot's lock, opens the transaction and checks the texts. Through
 * gravarNaTransacao it checks the lot again and inserts the rows in batches, each column bound as
 * an array parameter. arquivar runs afterwards and stores the file's text with its own statements.
 */
#include "weighing/import/AplicacaoImportacao.h"

#include "common/RotinasComuns.h"
#include "platform/db/CopyIn.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Transaction.h"
#include "platform/db/Vendor.h"
#include "weighing/import/ArquivoBalanca.h"
#include "weighing/import/ConsultasImportacao.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/LoteEmOutroEstado.h"
#include "weighing/lot/ModeloPesagem.h"
#include "weighing/lot/PesoClasse.h"
#include "weighing/lot/TravaLote.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace pesagem::weighing {

namespace {

using db::kDataBase;
namespace campo = consultas::campo;
namespace param = consultas::param;

/// Keys of weighing rows are drawn this many at a time; a run leaves the unused ones behind.
constexpr int kLoteChaves = 64;
/// Rows written per statement in the write phase.
constexpr std::size_t kLoteEscrita = 500;

/// `quantidade` new values of a sequence, in the order drawn. Any failure gives the message of
/// a missing sequence, as ProximoSequencial does.
std::vector<double> proximosSequenciais(const QString &sequencia, int quantidade)
{
    // The count is bound as a parameter named N, and each row of the result holds one drawn value
    // in its first column.
    const QString n = QStringLiteral("N"); // the statement's parameter: how many values
    try {
        db::TempQuery q(kDataBase);
        q->sql() << db::vendor::nextValuesSql(sequencia, n);
        q->paramByName(n).setDouble(quantidade);
        q->open();
        std::vector<double> valores;
        valores.reserve(std::size_t(quantidade));
        // Values are kept in the order the rows arrive.
        for (q->first(); !q->eof(); q->next())
            valores.push_back(q->field(0).asFloat());
        return valores;
    } catch (const std::exception &) {
        throw ErroImportacao(QStringLiteral("Sequence ") + sequencia + QStringLiteral(" não existe!"));
    }
}

/// A number as written in an array literal of the server ("{1,2.5,NULL}").
QString numeroSql(double v)
{
    // NaN and the infinities get the words of the array syntax. Every other value takes the
    // shortest digits that read back as the same double, so 2.5 is written 2.5 and 41.0 is written
    // 41.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Text as an array element. An empty text becomes an unquoted NULL, and anything else is quoted
// with backslashes and double quotes escaped, so a"b is written "a\"b".
QString textoSql(const QString &t)
{
    if (t.isEmpty())
        return QStringLiteral("NULL");
    QString e = t;
    e.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + e + u'"';
}

// Joins valor(animal) for the animals in [de, ate) into one array literal, and an empty range
// gives {}. The values are taken in index order with one call per animal, which the key counter in
// gravarNaTransacao relies on.
template <typename F>
QString arranjo(const std::vector<AnimalImportado> &animais, std::size_t de, std::size_t ate, F valor)
{
    QString r = QStringLiteral("{");
    for (std::size_t i = de; i < ate; ++i) {
        if (i > de)
            r += u',';
        r += valor(animais[i]);
    }
    return r + u'}';
}

// The remaining head is cabecas minus pesadas: with 10 received, 8 weighed and 3 asked, the
// message shows 2 remaining.
QString mensagemRestante(double n, double cabecas, double pesadas)
{
    return QStringLiteral("Operação não permitida! Quantidade de animais informada(") + fmt::floatToStr(n) +
           QStringLiteral(") ultrapassou a quantidade restante do Lote (") +
           fmt::floatToStr(cabecas - pesadas) + QStringLiteral("), (Recebidas = ") +
           fmt::floatToStr(cabecas) + QStringLiteral(") - (Pesadas = ") + fmt::floatToStr(pesadas) +
           QStringLiteral(")!");
}

} // namespace

ConjuntoImportacao::ConjuntoImportacao(const LeiauteImportacao &leiaute, const ContextoImportacao &contexto)
    : m_leiaute(leiaute), m_contexto(contexto)
{
}

// Clears only what belongs to one run. The caches of ages, sexes and weight classes stay, and so
// do the drawn keys and their position, so keys drawn before are still handed out.
void ConjuntoImportacao::esvaziar()
{
    m_animais.clear();
    m_porSequencia.clear();
    m_quantidades.reset();
    m_caracteres.limpar();
}

void ConjuntoImportacao::anotarLinha(QStringView linha, qint64 numero)
{
    // The line is noted as coming from the file, with its number, for the later check in
    // verificarTextos.
    m_caracteres.anotar(linha, CaracteresGravados::Origem::Arquivo, numero);
}

void ConjuntoImportacao::verificarTextos(db::Transaction &transacao)
{
    // The archive holds every line of the file; the rows hold the terminal's name and the
    // selection mark, which comes from the file.
    CaracteresGravados textos = m_caracteres;
    // Noted on a copy, so repeated calls never add the terminal's name to m_caracteres.
    textos.anotar(m_contexto.nomeTerminal, CaracteresGravados::Origem::Terminal);
    if (textos.gravaveis())
        return;
    // The transaction is rolled back before the refusal leaves gravar.
    transacao.rollback();
    throw ErroImportacao(textos.recusa());
}

std::pair<double, double> ConjuntoImportacao::quantidadesLote(double idLoteAbate)
{
    db::TempQuery q(kDataBase);
    q->sql() = consultas::saldoDoLote();
    q->paramByName(param::IdLoteAbate).setDouble(idLoteAbate);
    q->open();
    // A lot with no row reads as nothing received and nothing weighed, so any positive count is
    // then refused as exceeding the remainder.
    if (q->isEmpty())
        return {0, 0};
    // The pair is (pesadas, cabecas) in that order, and every caller unpacks it so.
    return {q->fieldByName(campo::Pesadas).asFloat(), q->fieldByName(campo::Cabecas).asFloat()};
}

void ConjuntoImportacao::ValidarQuantidadeRestante(double quantidade, double idLoteAbate)
{
    // Nothing is written while the file is read: the counts are read once per run, and again
    // inside the write transaction.
    if (!m_quantidades)
        m_quantidades = quantidadesLote(idLoteAbate);
    const auto [pesadas, cabecas] = *m_quantidades;
    // A new animal passes while the remainder covers it: with 10 received and 8 weighed, the
    // file's 2nd new animal passes and the 3rd throws.
    if (cabecas - pesadas >= quantidade)
        return;
    throw ErroImportacao(mensagemRestante(quantidade, cabecas, pesadas));
}

void ConjuntoImportacao::ValidarQuantidadeImportada(double quantidade, double idLoteAbate)
{
    if (!m_quantidades)
        m_quantidades = quantidadesLote(idLoteAbate);
    // Only the received head counts here, and it must match exactly: a lot of 10 received needs
    // exactly 10 animals in the file.
    const double cabecas = m_quantidades->second;
    if (quantidade != cabecas)
        throw ErroImportacao(QStringLiteral("Operação não permitida! Quantidade de animais Importada(") +
                             fmt::floatToStr(quantidade) +
                             QStringLiteral(") é diferente da quantidade do Lote (") +
                             fmt::floatToStr(cabecas) + QStringLiteral(")"));
}

std::optional<double> ConjuntoImportacao::mesesFim(double idIdade)
{
    // Cached by age, absent results included, so each age is queried at most once per instance.
    if (const auto i = m_meses.constFind(idIdade); i != m_meses.cend())
        return *i;
    db::TempQuery q(kDataBase);
    q->sql() = consultas::mesesFimDaIdade();
    q->paramByName(param::IdIdade).setDouble(idIdade);
    q->open();
    std::optional<double> meses;
    // A missing row and a null end-month field both give no value, which leaves age and species
    // unchanged in the reclassifications.
    if (!q->isEmpty() && !q->fieldByName(campo::MesesFim).isNull())
        meses = q->fieldByName(campo::MesesFim).asFloat();
    m_meses.insert(idIdade, meses);
    return meses;
}

std::optional<QString> ConjuntoImportacao::sexo(double especie)
{
    if (const auto i = m_sexos.constFind(especie); i != m_sexos.cend())
        return *i;
    db::TempQuery q(kDataBase);
    q->sql() = consultas::sexoDaEspecie();
    q->paramByName(param::IdEspecieGado).setDouble(especie);
    q->open();
    std::optional<QString> s;
    // An absent sex is cached too, and ReclassificarEspecie then keeps the species as read.
    if (!q->isEmpty())
        s = q->fieldByName(campo::Sexo).asString();
    m_sexos.insert(especie, s);
    return s;
}

double ConjuntoImportacao::ReclassificarIdade(double idade, double idadeAlvo, bool selecionado, double meses)
{
    // Only a line marked for reclassification can change. Its age then becomes idadeAlvo when the
    // age's end-month count is at most meses, for example an age ending at 24 months against a
    // limit of 30.
    if (!selecionado)
        return idade;
    const std::optional<double> fim = mesesFim(idade);
    return (fim && *fim <= meses) ? idadeAlvo : idade;
}

double ConjuntoImportacao::ReclassificarEspecie(double especie, double idade, double mesesFemea,
                                                double mesesMacho, double especieFemea, double especieMacho)
{
    // Only the two species the layout names for age reclassification are touched, and any other
    // species returns unchanged.
    if (especie != m_leiaute.especieFemeaRecIdade && especie != m_leiaute.especieMachoRecIdade)
        return especie;
    const std::optional<QString> s = sexo(especie);
    if (!s)
        return especie;
    // Sex F picks the female limit and target, and any other sex text picks the male ones.
    const bool femea = *s == QLatin1String("F");
    const double meses = femea ? mesesFemea : mesesMacho;
    // idade is the already reclassified age, as aplicar passes it. The species changes only when
    // the end-month count is strictly above the limit: 36 against 30 changes it, while 30 against
    // 30 does not.
    const std::optional<double> fim = mesesFim(idade);
    if (!fim || !(*fim > meses))
        return especie;
    return femea ? especieFemea : especieMacho;
}

double ConjuntoImportacao::ClassificacaoPesagem(double especie, double peso)
{
    // The cache is keyed by species and the value pesoParaClasse derives, so weights that give the
    // same class weight share one lookup.
    const double pesoClasse = pesoParaClasse(peso);
    const auto chave = std::make_pair(especie, pesoClasse);
    if (const auto i = m_classes.find(chave); i != m_classes.end())
        return i->second;
    db::TempQuery q(kDataBase);
    q->sql() = consultas::classificacaoPesagem();
    q->paramByName(param::IdEspecieGado).setDouble(especie);
    q->paramByName(param::Peso).setDouble(pesoClasse);
    q->paramByName(param::CodigoEmpresa).setDouble(m_contexto.codigoEmpresa);
    q->open();
    // A missing class for the species, weight and company stops the whole import, and nothing is
    // cached for that key.
    if (q->isEmpty())
        throw ErroImportacao(
            QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada."));
    const double classe = q->fieldByName(campo::IdClassificacaoPesagem).asFloat();
    m_classes.emplace(chave, classe);
    return classe;
}

double ConjuntoImportacao::proximaChaveCarcaca()
{
    // Keys come kLoteChaves at a time from the carcass weighing sequence. Each call takes the next
    // one, and a new batch is drawn only when the current one runs out.
    if (m_proximaChave >= m_chaves.size()) {
        m_chaves = proximosSequenciais(sequencia::CarcacaPesagem.toLower(), kLoteChaves);
        m_proximaChave = 0;
    }
    return m_chaves[m_proximaChave++];
}

void ConjuntoImportacao::aplicar(const TCarcacaPesagem &r)
{
    const double sequencia = r.sequencia_abate.comoNumero();
    // The first line with a sequence number makes the animal. A later line with the same number
    // overwrites peso2 with its own peso1 and recomputes the class from the new total.
    if (const auto achado = m_porSequencia.constFind(sequencia); achado != m_porSequencia.cend()) {
        // A later line of an animal already seen: its weight completes side B.
        AnimalImportado &a = m_animais[*achado];
        a.peso2 = r.peso1.comoNumero();
        a.idClassificacaoPesagem = ClassificacaoPesagem(a.idEspecieGado, a.peso1 + a.peso2);
        return;
    }

    // Checked before the animal is added, using the count this animal makes against the cached
    // remainder.
    ValidarQuantidadeRestante(double(m_animais.size() + 1), m_contexto.lote.idLoteAbate);
    AnimalImportado a;
    a.sequenciaAbate = sequencia;
    // A line that throws after this point leaves its key unused.
    a.idCarcacaPesagem = proximaChaveCarcaca();
    // Age and species are rounded before the reclassification lookups, while the Original fields
    // keep the values as read.
    const double idadeLinha = std::round(r.id_idade.comoNumero());
    a.idIdade =
        ReclassificarIdade(idadeLinha, m_leiaute.idIdade,
                           r.registro_selecionado_reclassificacao_idade.comoTexto() == QLatin1String("X"),
                           m_leiaute.idadeMesesAbaixo);
    a.idIdadeOriginal = r.id_idade.comoNumero();
    const double especieLinha = std::round(r.id_especie_gado.comoNumero());
    // The species is reclassified with the age already reclassified above, so these two steps must
    // stay in this order.
    a.idEspecieGado =
        ReclassificarEspecie(especieLinha, a.idIdade, m_leiaute.femeaMesesAcima, m_leiaute.machoMesesAcima,
                             m_leiaute.especieFemea, m_leiaute.especieMacho);
    a.idEspecieGadoOriginal = r.id_especie_gado.comoNumero();
    // Only the first character of the mark is stored, while the test above compares the whole text
    // with X.
    a.selecionadoReclassificacao = r.registro_selecionado_reclassificacao_idade.comoTexto().left(1);
    a.idTipificacaoGado = r.id_tipificacao_gado.comoNumero();
    a.peso1 = r.peso1.comoNumero();
    a.peso2 = r.peso2.comoNumero();
    a.idClassificacaoPesagem = ClassificacaoPesagem(a.idEspecieGado, a.peso1 + a.peso2);
    // k is the animal's index in the file: the first gets carcasses 1 and 2, the second 3 and 4.
    // gravarNaTransacao adds the lot's highest number to these.
    const double k = double(m_animais.size());
    a.carcaca1 = 2 * k + 1;
    a.carcaca2 = 2 * k + 2;
    a.idQualidadeCarcaca = r.id_qualidade_carcaca.comoNumero();
    a.idLoteAbate = m_contexto.lote.idLoteAbate;
    a.idTipificacaoCarcaca = r.id_tipificacao_carcaca.comoNumero();
    a.idEnderecoAlmoxarifado = r.id_endereco_almoxarifado.comoNumeroOuZero();
    a.modificado = 0;
    a.tara = m_contexto.tara;
    a.nomeTerminal = m_contexto.nomeTerminal;
    // The index is recorded before the push, so it points at the element about to be added.
    m_porSequencia.insert(sequencia, m_animais.size());
    m_animais.push_back(std::move(a));
}

void ConjuntoImportacao::validarQuantidadeFinal()
{
    if (m_leiaute.validarQuantidadeCabecas)
        ValidarQuantidadeImportada(double(m_animais.size()), m_contexto.lote.idLoteAbate);
}

void ConjuntoImportacao::gravar(const Progresso &progresso)
{
    // An empty set is refused before the lock or the transaction is taken.
    if (m_animais.empty())
        throw ErroImportacao(QStringLiteral("Atenção! O arquivo não tem nenhuma linha de dados."));
    const qint64 total = qint64(m_animais.size());
    // Progress starts at 0 of the animal count and then advances per batch in gravarNaTransacao.
    if (progresso)
        progresso(0, total);
    const double lote = m_contexto.lote.idLoteAbate;

    // Taken before the transaction, so that a workstation waiting for it has nothing open.
    std::optional<TravaLote> travaLote;
    try {
        // The lock is declared before the transaction, so it is released only after the
        // transaction object is destroyed. LoteEmUso becomes the operator's message.
        travaLote.emplace(lote);
    } catch (const LoteEmUso &) {
        throw ErroImportacao(LoteEmUso::mensagem());
    }
    db::Transaction transacao(db::Database::named(kDataBase));
    // The texts are checked inside the transaction, before any statement of gravarNaTransacao
    // runs.
    verificarTextos(transacao);
    try {
        gravarNaTransacao(progresso, total);
    } catch (const db::DbError &e) {
        // Closed by another workstation while the rows were written: the database's sentence.
        if (e.sqlState() == kSqlStateLoteEmOutroEstado)
            throw ErroImportacao(fraseDoServidor(e));
        // Every database error other than the lot-closed state is rethrown unchanged.
        throw;
    }
    // Reached only when every batch and the lot mark have run without throwing.
    transacao.commit();
}

void ConjuntoImportacao::gravarNaTransacao(const Progresso &progresso, qint64 total)
{
    const double lote = m_contexto.lote.idLoteAbate;

    // Another workstation may have imported, closed or weighed the lot since the file was
    // read: with the lot's row locked, each is checked once more before anything is written. The
    // row's own lock, beside the module's lot lock that generation and import alone take: a row
    // that any other session (psql, another program) has added and not committed is waited for
    // and counted, and none is added between the count and the commit.
    db::TempQuery trava(kDataBase);
    // Opening this statement locks the lot's row, and the query object stays alive until the
    // function returns.
    trava->sql() = consultas::travaLote();
    trava->paramByName(param::IdLoteAbate).setDouble(lote);
    trava->open();
    // The checks run in order under the row lock: not imported, still open, head left.
    verificarLoteImportavel(lote);
    {
        db::TempQuery aberto(kDataBase);
        aberto->sql() = consultas::recusaLoteEncerrado();
        aberto->paramByName(param::IdLoteAbate).setDouble(lote);
        // Its result is never read; only the opening matters.
        aberto->open();
    }
    // Read fresh here rather than from m_quantidades, so weighings made since the file was read
    // count against the total.
    const auto [pesadas, cabecas] = quantidadesLote(lote);
    if (cabecas - pesadas < double(total))
        throw ErroImportacao(mensagemRestante(double(total), cabecas, pesadas));
    // The file's animals are numbered on from the lot's highest number, as a generation's are:
    // a lot that already holds rows gets no number twice.
    double maiorNumero = 0;
    {
        db::TempQuery q(kDataBase);
        q->sql() = consultas::maiorNumeroCarcaca();
        q->paramByName(param::IdLoteAbate).setDouble(lote);
        q->open();
        maiorNumero = q->fieldByName(campo::MaiorCarcaca).asFloat();
    }

    // One key per animal from the import sequence, indexed by the animal's position in the set.
    const std::vector<double> chaves =
        proximosSequenciais(sequencia::CarcacaPesagemImportacao.toLower(), int(m_animais.size()));

    db::TempQuery carcacas(kDataBase);
    carcacas->sql() = consultas::insereCarcacas();
    db::TempQuery importacoes(kDataBase);
    importacoes->sql() = consultas::insereImportacoes();
    // The slaughter date is the same for every row, so it is bound once before the batches.
    importacoes->paramByName(consultas::importacoes::DataAbate).setDateTime(m_contexto.lote.data);

    // Batches hold kLoteEscrita animals each: 1200 animals run as 0 to 500, 500 to 1000 and 1000
    // to 1200. Each batch runs two statements with one array per column.
    for (std::size_t de = 0; de < m_animais.size(); de += kLoteEscrita) {
        const std::size_t ate = std::min(m_animais.size(), de + kLoteEscrita);
        // Each helper binds one parameter as the array literal of the current batch, numbers
        // through numeroSql and texts through textoSql.
        const auto numeros = [&](db::Query &q, const QString &nome, auto valor) {
            q.paramByName(nome).setText(
                arranjo(m_animais, de, ate, [&](const AnimalImportado &a) { return numeroSql(valor(a)); }));
        };
        const auto textos = [&](db::Query &q, const QString &nome, auto valor) {
            q.paramByName(nome).setText(
                arranjo(m_animais, de, ate, [&](const AnimalImportado &a) { return textoSql(valor(a)); }));
        };
        {
            namespace c = consultas::carcacas;
            db::Query &q = *carcacas;
            numeros(q, c::Id, [](const AnimalImportado &a) { return a.idCarcacaPesagem; });
            numeros(q, c::Classe, [](const AnimalImportado &a) { return a.idClassificacaoPesagem; });
            // Carcass numbers continue from the lot's highest: with a maximum of 40, the file's
            // first animal gets 41 and 42.
            numeros(q, c::Carcaca1, [&](const AnimalImportado &a) { return maiorNumero + a.carcaca1; });
            numeros(q, c::Carcaca2, [&](const AnimalImportado &a) { return maiorNumero + a.carcaca2; });
            numeros(q, c::Peso1, [](const AnimalImportado &a) { return a.peso1; });
            numeros(q, c::Peso2, [](const AnimalImportado &a) { return a.peso2; });
            numeros(q, c::Qualidade, [](const AnimalImportado &a) { return a.idQualidadeCarcaca; });
            numeros(q, c::Destino, [](const AnimalImportado &a) { return a.idTipificacaoGado; });
            numeros(q, c::Lote, [](const AnimalImportado &a) { return a.idLoteAbate; });
            numeros(q, c::Especie, [](const AnimalImportado &a) { return a.idEspecieGado; });
            numeros(q, c::Tipificacao, [](const AnimalImportado &a) { return a.idTipificacaoCarcaca; });
            numeros(q, c::Endereco, [](const AnimalImportado &a) { return a.idEnderecoAlmoxarifado; });
            numeros(q, c::Modificado, [](const AnimalImportado &a) { return a.modificado; });
            numeros(q, c::Tara, [](const AnimalImportado &a) { return a.tara; });
            numeros(q, c::Idade, [](const AnimalImportado &a) { return a.idIdade; });
            textos(q, c::Terminal, [](const AnimalImportado &a) { return a.nomeTerminal; });
            q.execSql();
        }
        {
            namespace i = consultas::importacoes;
            db::Query &q = *importacoes;
            // The counter starts at the batch's first index and advances once per element, so
            // animal i gets chaves[i].
            std::size_t n = de;
            numeros(q, i::Chave, [&](const AnimalImportado &) { return chaves[n++]; });
            numeros(q, i::Id, [](const AnimalImportado &a) { return a.idCarcacaPesagem; });
            numeros(q, i::Sequencia, [](const AnimalImportado &a) { return a.sequenciaAbate; });
            numeros(q, i::Especie, [](const AnimalImportado &a) { return a.idEspecieGadoOriginal; });
            numeros(q, i::Idade, [](const AnimalImportado &a) { return a.idIdadeOriginal; });
            textos(q, i::Selecionado, [](const AnimalImportado &a) { return a.selecionadoReclassificacao; });
            q.execSql();
        }

        // Reports the animals written so far, for example 500 of 1200 after the first batch.
        if (progresso)
            progresso(qint64(ate), total);
    }

    db::TempQuery marca(kDataBase);
    // The mark runs last, only after every batch was inserted.
    marca->sql() = consultas::marcaLoteImportado();
    marca->paramByName(param::IdLoteAbate).setDouble(lote);
    marca->execSql();
}

void verificarLoteImportavel(double idLoteAbate)
{
    db::TempQuery q(kDataBase);
    q->sql() = consultas::situacaoImportacaoLote();
    q->paramByName(param::IdLoteAbate).setDouble(idLoteAbate);
    q->open();
    if (q->isEmpty())
        throw ErroImportacao(
            QStringLiteral("Atenção! Lote de abate %1 não encontrado.").arg(fmt::floatToStr(idLoteAbate)));
    const double importadas = q->fieldByName(campo::PesagensImportadas).asFloat();
    const double linhas = q->fieldByName(campo::Linhas).asFloat();
    // A lot is importable when never imported, or when marked once with no rows. A count of 1 with
    // 3 rows, or any count above 1, is refused.
    if (importadas == 0 || (importadas == 1 && linhas == 0))
        return;
    throw ErroImportacao(
        QStringLiteral("Atenção! As pesagens deste lote já foram importadas; desfaça a importação "
                       "antes de importar outro arquivo."));
}

void ConjuntoImportacao::arquivar(const arquivo::TextoArquivo &texto)
{
    const double lote = m_contexto.lote.idLoteAbate;
    {
        db::TempQuery apaga(kDataBase);
        // The lot's earlier archive rows are deleted before the new row is copied in.
        apaga->sql() = consultas::apagaArquivoLote();
        apaga->paramByName(param::IdLoteAbate).setDouble(lote);
        apaga->execSql();
    }
    const double chave = common::ProximoSequencial(sequencia::LoteAbateArquivo.toLower());

    // The text goes to the server in pieces (a file may hold up to 16 MiB).
    db::CopyIn copia(db::Database::named(kDataBase).ensureConnected(), consultas::copiaArquivoLote());
    // One row of three columns: the key, the lot, and the text streamed as CR LF lines. finish
    // ends the copy.
    copia.number(chave);
    copia.endColumn();
    copia.number(lote);
    copia.endColumn();
    texto.paraCadaPedacoArquivado([&](QStringView pedaco) { copia.text(pedaco); });
    copia.endRow();
    copia.finish();
}

} // namespace pesagem::weighing
