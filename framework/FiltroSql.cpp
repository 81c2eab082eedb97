#include "framework/FiltroSql.h"

#include "platform/db/Format.h"

#include <QLocale>

#include <cmath>

namespace pesagem::framework::filtro {

namespace {

/// How an operator of the dialog is written in SQL.
enum class Forma {
    Simples,  ///< value 1 as a literal
    Iniciado, ///< value 1 followed by '%'
    Final,    ///< '%' followed by value 1
    Contendo, ///< value 1 between two '%'
    Entre,    ///< value 1 AND value 2
    Dentro,   ///< value 1 as a comma-separated list
    Nulo,     ///< no value
};

struct Operador {
    const char *nome;
    const char *sql;
    Forma forma;
};

// In the order of the dialog's sorted list.
constexpr Operador kOperadores[] = {
    {"CONTENDO", "LIKE", Forma::Contendo}, {"DENTRO", "IN", Forma::Dentro},
    {"DIFERENTE", "<>", Forma::Simples},   {"ENTRE", "BETWEEN", Forma::Entre},
    {"FINALIZADO", "LIKE", Forma::Final},  {"IGUAL", "=", Forma::Simples},
    {"INICIADO", "LIKE", Forma::Iniciado}, {"MAIOR", ">", Forma::Simples},
    {"MAIOR IGUAL", ">=", Forma::Simples}, {"MENOR", "<", Forma::Simples},
    {"MENOR IGUAL", "<=", Forma::Simples}, {"NULO", "IS NULL", Forma::Nulo},
};

const Operador *operadorDe(const QString &nome)
{
    for (const Operador &o : kOperadores)
        if (nome == QLatin1String(o.nome))
            return &o;
    return nullptr;
}

/// The literal of one value in the class of its column; Falha when it does not fit.
struct Literal {
    Falha falha = Falha::Nenhuma;
    QString texto;
};

Literal literal(const QString &valor, Classe classe)
{
    switch (classe) {
    case Classe::Texto:
        return {Falha::Nenhuma, literalTexto(valor)};
    case Classe::Data:
        if (const auto d = literalData(valor))
            return {Falha::Nenhuma, *d};
        return {Falha::DataInvalida, {}};
    case Classe::Numero:
        if (const auto n = literalNumero(valor))
            return {Falha::Nenhuma, *n};
        return {Falha::CriterioInvalido, {}};
    }
    return {Falha::CriterioInvalido, {}};
}

} // namespace

QString marcaWhere()
{
    return QStringLiteral("/* Clausula WHERE */");
}
QString marcaOrderBy()
{
    return QStringLiteral("/* Clausula ORDER BY */");
}

Classe classeDe(db::FieldClass fieldClass)
{
    switch (fieldClass) {
    case db::FieldClass::Text:
    case db::FieldClass::LargeText:
        return Classe::Texto;
    case db::FieldClass::DateTime:
        return Classe::Data;
    case db::FieldClass::Float:
        break;
    }
    return Classe::Numero;
}

QList<Coluna> colunasDe(const db::Query &query)
{
    QList<Coluna> colunas;
    for (const db::Field *f : query.fields())
        colunas.append({f->name(), classeDe(f->fieldClass())});
    return colunas;
}

QStringList operadores()
{
    QStringList nomes;
    for (const Operador &o : kOperadores)
        nomes << QString::fromLatin1(o.nome);
    return nomes;
}

QString identificador(const QString &nome)
{
    QString dentro = nome;
    dentro.replace(u'"', QStringLiteral("\"\""));
    return u'"' + dentro + u'"';
}

QString literalTexto(const QString &valor)
{
    QString dentro = valor;
    dentro.replace(u'\'', QStringLiteral("''"));
    if (!dentro.contains(u'\\'))
        return u'\'' + dentro + u'\'';
    // A plain literal reads a backslash as an escape when standard_conforming_strings is off;
    // an escape-string literal reads it the same way under either setting.
    dentro.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("E'") + dentro + u'\'';
}

QString padraoLike(const QString &valor)
{
    QString padrao = valor;
    padrao.replace(u'\\', QStringLiteral("\\\\"));
    return padrao;
}

std::optional<QString> literalNumero(const QString &valor)
{
    double numero = 0;
    try {
        numero = fmt::strToFloat(valor);
    } catch (const fmt::ConvertError &) {
        return std::nullopt;
    }
    if (!std::isfinite(numero))
        return std::nullopt;
    // digits, '.', 'e', '+' and '-' only, whatever the locale
    return QString::number(numero, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> literalData(const QString &valor)
{
    QDate data;
    try {
        data = fmt::strToDate(valor);
    } catch (const fmt::ConvertError &) {
        return std::nullopt;
    }
    if (!data.isValid())
        return std::nullopt;
    return QStringLiteral("to_date('%1', 'DD-MM-YYYY')").arg(data.toString(QStringLiteral("dd/MM/yyyy")));
}

Condicao linhaCondicao(const Criterio &criterio, bool primeiro, const QList<Coluna> &colunas)
{
    const Condicao invalido{Falha::CriterioInvalido, {}};

    QString conector;
    if (!primeiro) {
        const QString c = criterio.conector.trimmed();
        if (c == QLatin1String("E"))
            conector = QStringLiteral("AND");
        else if (c == QLatin1String("OU"))
            conector = QStringLiteral("OR");
        else
            return invalido;
    }

    const QString campo = criterio.campo.trimmed();
    const Coluna *coluna = nullptr;
    for (const Coluna &c : colunas)
        if (c.nome.compare(campo, Qt::CaseInsensitive) == 0) {
            coluna = &c;
            break;
        }
    if (!coluna)
        return invalido;

    const Operador *op = operadorDe(criterio.operador.trimmed());
    if (!op)
        return invalido;

    const QString valor1 = criterio.valor1.trimmed();
    const QString valor2 = criterio.valor2.trimmed();
    QString valor;
    Falha falha = Falha::Nenhuma;
    // The first failure of a date decides; a criterion that is otherwise invalid stays so.
    auto escreve = [&](const QString &v) -> QString {
        const Literal l = literal(v, coluna->classe);
        if (l.falha == Falha::DataInvalida)
            falha = Falha::DataInvalida;
        else if (l.falha != Falha::Nenhuma && falha == Falha::Nenhuma)
            falha = l.falha;
        return l.texto;
    };
    switch (op->forma) {
    case Forma::Simples:
        valor = escreve(valor1);
        break;
    case Forma::Iniciado:
        valor = escreve(padraoLike(valor1) + u'%');
        break;
    case Forma::Final:
        valor = escreve(u'%' + padraoLike(valor1));
        break;
    case Forma::Contendo:
        valor = escreve(u'%' + padraoLike(valor1) + u'%');
        break;
    case Forma::Entre:
        valor = escreve(valor1);
        valor += QStringLiteral(" AND ") + escreve(valor2);
        break;
    case Forma::Dentro: {
        QStringList itens;
        for (const QString &item : valor1.split(u','))
            itens << escreve(item.trimmed());
        valor = u'(' + itens.join(QStringLiteral(", ")) + u')';
        break;
    }
    case Forma::Nulo:
        break;
    }
    if (falha != Falha::Nenhuma)
        return {falha, {}};

    QString linha =
        conector + QStringLiteral("  ") + identificador(coluna->nome) + u' ' + QLatin1String(op->sql);
    if (op->forma != Forma::Nulo)
        linha += u' ' + valor;
    return {Falha::Nenhuma, linha};
}

int ultimaLinha(const QStringList &linhas, const QString &marca)
{
    // Only a line that is the marker itself counts: a typed value that holds the marker's text
    // sits inside a condition line and never decides where a section starts.
    for (int i = int(linhas.size()) - 1; i >= 0; --i)
        if (linhas.at(i).trimmed() == marca)
            return i;
    return -1;
}

Filtro aplicaCriterios(const QStringList &sql, const std::vector<Criterio> &criterios,
                       const QList<Coluna> &colunas)
{
    Filtro f;
    f.corpo = sql;
    const int ordem = ultimaLinha(f.corpo, marcaOrderBy());
    const int onde = ultimaLinha(f.corpo, marcaWhere());
    // a marker on the first line is not taken as a section
    if (ordem > 0) {
        f.cauda = f.corpo.mid(ordem);
        f.corpo = f.corpo.first(ordem);
    }
    if (onde > 0 && onde < f.corpo.size())
        f.corpo = f.corpo.first(onde);

    Falha falha = Falha::Nenhuma;
    for (size_t i = 0; i < criterios.size(); ++i) {
        const Condicao c = linhaCondicao(criterios[i], i == 0, colunas);
        if (c.falha == Falha::DataInvalida)
            return {Falha::DataInvalida, {}, {}};
        if (c.falha != Falha::Nenhuma) {
            falha = c.falha;
            continue;
        }
        if (i == 0)
            f.corpo << marcaWhere() << QStringLiteral("WHERE ");
        f.corpo << c.linha;
    }
    if (falha != Falha::Nenhuma)
        return {falha, {}, {}};
    return f;
}

QStringList comandoTeste(const QStringList &corpo)
{
    // Wrapped, so that no OR of the criteria can undo the condition that returns no row.
    QStringList teste;
    teste << QStringLiteral("SELECT * FROM (") << corpo << QStringLiteral(") TESTE_FILTRO WHERE 1 = 0");
    return teste;
}

QStringList ordenaPor(const QStringList &sql, const QString &campo)
{
    QStringList linhas = sql;
    const bool temWhere = ultimaLinha(linhas, marcaWhere()) >= 0;
    const int ordem = ultimaLinha(linhas, marcaOrderBy());
    if (ordem > 0)
        linhas = linhas.first(ordem);
    if (!temWhere)
        linhas << marcaWhere();
    linhas << marcaOrderBy() << QStringLiteral("ORDER BY ") + identificador(campo);
    return linhas;
}

} // namespace pesagem::framework::filtro
