/*
 * Turns one text line of a scale file into a TCarcacaPesagem, and implements the Valor conversions
 * the record relies on. lerLinha first checks the line's shape for the layout's format: the CSV
 * field count when delimited, the line length otherwise. It then resets the six defaulted fields
 * from the layout and walks the imported fields in list order. Each field is cut out, translated
 * through the Tradutor or checked against the selected lot, and stored by name. Any std::exception
 * raised while handling a field is rethrown as ErroImportacao carrying the field's name.
 */
#include "weighing/import/LinhaImportacao.h"

#include "platform/db/Format.h"

#include <algorithm>

namespace pesagem::weighing {

Valor Valor::deVariant(const QVariant &v)
{
    // An invalid variant and a null one of any type both become nulo, so an empty database column
    // is never read as a number.
    if (!v.isValid() || v.isNull())
        return nulo();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Every integer and floating type becomes a number. For example, an int 7 gives Numero 7,
        // while a string "7" falls to the default case and stays text.
        return numero(v.toDouble());
    default:
        return texto(v.toString());
    }
}

QString Valor::comoTexto() const
{
    switch (m_tipo) {
    case Tipo::Texto:
        return m_texto;
    case Tipo::Numero:
        return fmt::floatToStr(m_numero);
    default:
        return QString();
    }
}

double Valor::comoNumero() const
{
    switch (m_tipo) {
    case Tipo::Vazio:
        return 0;
    case Tipo::Nulo:
        // Null throws, while empty reads 0, so a layout default left empty fails as soon as it is
        // used as a number.
        throw fmt::ConvertError("Não é possível converter um valor nulo em número");
    case Tipo::Texto:
        return fmt::strToFloat(m_texto);
    case Tipo::Numero:
        return m_numero;
    }
    return 0;
}

double Valor::comoNumeroOuZero() const
{
    // A null value reads 0 here instead of throwing; the other kinds behave as in comoNumero.
    return m_tipo == Tipo::Nulo ? 0 : comoNumero();
}

qint64 LeiauteImportacao::quantidadeMaximaCamposCsv() const
{
    qint64 maximo = 0;
    for (const CampoLeiaute &c : campos)
        maximo = std::max(maximo, c.importar ? c.posicaoCsv : 0);
    return maximo;
}

qint64 LeiauteImportacao::tamanhoMaximoLinhaBloco() const
{
    qint64 maximo = 0;
    for (const CampoLeiaute &c : campos)
        maximo = std::max(maximo, c.importar ? c.posicaoFinal : 0);
    return maximo;
}

QString mensagemDePara(TabelaDePara tabela, const QString &codigo)
{
    QString antes;
    switch (tabela) {
    case TabelaDePara::Especie:
        antes = QStringLiteral("Atenção! É necessário Configurar o \"de para\" para o Gênero/Espécie ");
        break;
    case TabelaDePara::Destino:
        antes = QStringLiteral("Atenção! É necessário Configurar o \"de para\" para o Destino ");
        break;
    case TabelaDePara::TipificacaoCarcaca:
        antes = QStringLiteral("Atenção! É necessário Configurar o \"de para\" para a Tipificação Carcaça ");
        break;
    case TabelaDePara::Qualidade:
        antes = QStringLiteral("Atenção! É necessário Configurar o \"de para\" para a Qualidade ");
        break;
    case TabelaDePara::Idade:
        antes = QStringLiteral("Atenção! É necessário Configurar o \"de para\" para a Idade ");
        break;
    }
    // The code sits between the table-specific opening and a fixed tail. An enum value outside the
    // five cases leaves the opening empty.
    return antes + codigo + QStringLiteral(" em Fornecedor Integração ");
}

void validarLinha(const QString &linha, const LeiauteImportacao &leiaute)
{
    // The format check runs against the furthest position that an imported field needs.
    if (leiaute.delimitado())
        arquivo::ValidarLinhaCSV(linha, leiaute.quantidadeMaximaCamposCsv());
    else
        arquivo::ValidarLinhaBloco(linha, leiaute.tamanhoMaximoLinhaBloco());
}

void carregarPadroes(const LeiauteImportacao &leiaute, TCarcacaPesagem &registro)
{
    // The defaults are written on every line, overwriting whatever the previous line left in these
    // six fields.
    registro.id_especie_gado = leiaute.especiePadrao;
    registro.id_tipificacao_gado = leiaute.destinoPadrao;
    registro.id_tipificacao_carcaca = leiaute.tipificacaoPadrao;
    registro.id_qualidade_carcaca = leiaute.qualidadePadrao;
    registro.id_idade = leiaute.idadePadrao;
    registro.id_endereco_almoxarifado = leiaute.enderecoPadrao;
}

void validarDataAbate(const QString &texto, const LoteSelecionado &lote)
{
    // An empty text is refused with its own message, before any conversion is tried.
    if (texto.isEmpty())
        throw ErroImportacao(QStringLiteral("Atenção! Data de Abate não localizada no arquivo, verifique as "
                                            "configurações de importação"));
    // The converted text must equal the lot's QDateTime exactly; a text that cannot be converted
    // throws the conversion's error.
    if (fmt::strToDateTime(texto) != lote.data)
        throw ErroImportacao(QStringLiteral("Atenção! Data Abate Importada ") + texto +
                             QStringLiteral(" é diferente da Data de Abate do Lote selecioando ") +
                             fmt::dateTimeToStr(lote.data));
}

void validarLoteAbate(const QString &texto, const LoteSelecionado &lote)
{
    if (texto.isEmpty())
        throw ErroImportacao(QStringLiteral("Atenção! Lote de Abate não localizada no arquivo, verifique as "
                                            "configurações de importação"));
    const double numero = fmt::strToFloat(texto);
    // The comparison is numeric, not textual, so two texts that convert to the same number both
    // pass.
    if (numero != lote.lote)
        throw ErroImportacao(QStringLiteral("Atenção! O número do lote importado ") +
                             fmt::floatToStr(numero) + QStringLiteral(" é diferente do Lote selecioando ") +
                             fmt::floatToStr(lote.lote));
}

namespace {

void lerCampo(const CampoLeiaute &c, const QString &texto, const LoteSelecionado &lote, Tradutor &tradutor,
              TCarcacaPesagem &r)
{
    const auto peso = [&] {
        QString t = texto;
        // Dots become commas, so "245.5" is stored as the text "245,5". The lambda runs only for
        // the two weight fields.
        t.replace(u'.', u',');
        return Valor::texto(t);
    };
    // Fields are matched by exact name. A name that matches none of the cases is cut from the line
    // but stored nowhere.
    if (c.nome == campoArquivo::SequenciaAbate) {
        r.sequencia_abate = Valor::texto(texto);
    } else if (c.nome == campoArquivo::Genero) {
        r.id_especie_gado = tradutor.DeParaEspecie(texto);
    } else if (c.nome == campoArquivo::Destino) {
        r.id_tipificacao_gado = tradutor.DeParaDestino(texto);
    } else if (c.nome == campoArquivo::Tipificacao) {
        r.id_tipificacao_carcaca = tradutor.DeParaTipificacaoCarcaca(texto);
    } else if (c.nome == campoArquivo::Qualidade) {
        r.id_qualidade_carcaca = tradutor.DeParaQualidade(texto);
    } else if (c.nome == campoArquivo::Idade) {
        r.id_idade = tradutor.DeParaIdade(texto);
    } else if (c.nome == campoArquivo::Peso1) {
        r.peso1 = peso();
    } else if (c.nome == campoArquivo::Peso2) {
        r.peso2 = peso();
    } else if (c.nome == campoArquivo::DataAbate) {
        // The text is stored before it is checked, so the record already holds it when the check
        // throws.
        r.data_abate = Valor::texto(texto);
        validarDataAbate(texto, lote);
    } else if (c.nome == campoArquivo::LoteAbate) {
        r.lote_abate = Valor::texto(texto);
        validarLoteAbate(texto, lote);
    } else if (c.nome == campoArquivo::AnimalSelecionado) {
        r.registro_selecionado_reclassificacao_idade = Valor::texto(texto);
    }
}

} // namespace

void lerCampos(const QString &linha, const LeiauteImportacao &leiaute, const LoteSelecionado &lote,
               Tradutor &tradutor, TCarcacaPesagem &registro)
{
    const bool delimitado = leiaute.delimitado();
    for (const CampoLeiaute &c : leiaute.campos) {
        if (!c.importar)
            continue;
        // Cutting the field, translating it and checking it all throw inside this try, so each
        // failure names the field that caused it.
        try {
            const QString texto = delimitado
                                      ? arquivo::ExtrairCampoCSV(linha, c.posicaoCsv)
                                      : arquivo::ExtrairCampoFixo(linha, c.posicaoInicial, c.posicaoFinal);
            lerCampo(c, texto, lote, tradutor, registro);
        } catch (const std::exception &e) {
            // The wrapped message is the field's refusal, a carriage return, then the original
            // error's text decoded as UTF-8.
            throw ErroImportacao(QStringLiteral("Atenção! Campo ") + c.nome + QStringLiteral(" inválido") +
                                 QChar(u'\r') + QString::fromUtf8(e.what()));
        }
    }
}

void lerLinha(const QString &linha, const LeiauteImportacao &leiaute, const LoteSelecionado &lote,
              Tradutor &tradutor, TCarcacaPesagem &registro)
{
    // The line is checked before anything is written into the record. The defaults are loaded
    // before the fields, so values from the file override them.
    validarLinha(linha, leiaute);
    carregarPadroes(leiaute, registro);
    lerCampos(linha, leiaute, lote, tradutor, registro);
}

} // namespace pesagem::weighing
