#pragma once
/// One line of a scale file turned into a line record: the import layout as the import reads
/// it, the line record TCarcacaPesagem with its defaults, the field loop with the checks on the
/// lot, and the supplier-code translation it calls. No window; the translation is an interface
/// (the database one is DeParaFornecedor), so everything here is tested without a database.
///
///     TCarcacaPesagem registro;
///     lerLinha(linha, leiaute, lote, tradutor, registro);   // throws ErroImportacao
///     const double peso = registro.peso1.comoNumero();     // "245,5" -> 245.5

#include "weighing/import/ArquivoBalanca.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

namespace pesagem::weighing {

/// A value of the line record: empty (never given: reads as 0), null (a layout default left
/// empty: fails as a number), a text as cut from the line, or a number (an id).
class Valor {
public:
    enum class Tipo { Vazio, Nulo, Texto, Numero };

    Valor() = default;
    static Valor nulo() { return Valor(Tipo::Nulo, {}, 0); }
    static Valor texto(const QString &t) { return Valor(Tipo::Texto, t, 0); }
    static Valor numero(double n) { return Valor(Tipo::Numero, {}, n); }
    /// Null for an invalid variant, a number for a number, a text otherwise.
    static Valor deVariant(const QVariant &v);

    Tipo tipo() const { return m_tipo; }
    bool vazio() const { return m_tipo == Tipo::Vazio; }
    /// The text as held (a number in its shortest form; "" when empty or null).
    QString comoTexto() const;
    /// The number: empty reads 0; a text is read with the module's number conversion (its
    /// ConvertError propagates, an empty text included); null throws ConvertError.
    double comoNumero() const;
    /// As comoNumero, but null reads 0 too: a value that goes into a numeric column as it is.
    double comoNumeroOuZero() const;

    bool operator==(const Valor &o) const = default;

private:
    Valor(Tipo tipo, const QString &t, double n) : m_tipo(tipo), m_texto(t), m_numero(n) {}
    Tipo m_tipo = Tipo::Vazio;
    QString m_texto;
    double m_numero = 0;
};

/// The names of the fields that the import knows, as NOME_CAMPO holds them.
namespace campoArquivo {
inline const QString SequenciaAbate = QStringLiteral("Sequência Abate");
inline const QString Genero = QStringLiteral("Gênero");
inline const QString Destino = QStringLiteral("Destino");
inline const QString Tipificacao = QStringLiteral("Tipificação");
inline const QString Qualidade = QStringLiteral("Qualidade");
inline const QString Idade = QStringLiteral("Idade");
inline const QString Peso1 = QStringLiteral("Peso 1");
inline const QString Peso2 = QStringLiteral("Peso 2");
inline const QString DataAbate = QStringLiteral("Data Abate");
inline const QString LoteAbate = QStringLiteral("Lote Abate");
inline const QString AnimalSelecionado = QStringLiteral("Animal Selecionado");
} // namespace campoArquivo

/// One row of the layout's field list.
struct CampoLeiaute {
    QString nome;
    bool importar = false;
    qint64 posicaoCsv = 0;
    qint64 posicaoInicial = 0;
    qint64 posicaoFinal = 0;
};

/// A company's import layout and its field list, as the import reads them.
struct LeiauteImportacao {
    bool existe = false; ///< the company has a layout row
    double idImportacaoCarcaca = 0;
    QString formatoArquivo; ///< "C" delimited by ';'; anything else fixed positions
    double codigoFornecedor = 0;
    // Defaults of the line record (null where the layout leaves them empty).
    Valor especiePadrao, destinoPadrao, tipificacaoPadrao, qualidadePadrao, idadePadrao, enderecoPadrao;
    bool validarQuantidadeCabecas = false;
    // Reclassification rules; empty values read as 0.
    double idadeMesesAbaixo = 0, idIdade = 0;
    double femeaMesesAcima = 0, especieFemeaRecIdade = 0, especieFemea = 0;
    double machoMesesAcima = 0, especieMachoRecIdade = 0, especieMacho = 0;
    /// The field list in its order (POSICAO_CSV, POSICAO_INICIAL, key).
    std::vector<CampoLeiaute> campos;

    bool delimitado() const { return formatoArquivo == QLatin1String("C"); }
    /// The highest POSICAO_CSV among the imported fields (0 when none).
    qint64 quantidadeMaximaCamposCsv() const;
    /// The highest POSICAO_FINAL among the imported fields (0 when none).
    qint64 tamanhoMaximoLinhaBloco() const;
};

/// The lot the file is imported into, as the checks of a line see it.
struct LoteSelecionado {
    double idLoteAbate = 0;
    double lote = 0; ///< LOTE: the lot's SEQUENCIA
    QDateTime data;  ///< the lot's slaughter date
};

/// The line record: the values of the line being processed.
struct TCarcacaPesagem {
    Valor data_abate;
    Valor lote_abate;
    Valor sequencia_abate;
    Valor id_especie_gado;
    Valor id_tipificacao_gado;
    Valor id_tipificacao_carcaca;
    Valor id_qualidade_carcaca;
    Valor id_idade;
    Valor id_endereco_almoxarifado;
    Valor peso1;
    Valor peso2;
    Valor registro_selecionado_reclassificacao_idade;
};

/// The five supplier-code translation tables.
enum class TabelaDePara { Especie, Destino, TipificacaoCarcaca, Qualidade, Idade };

/// The refusal of an unknown code: "Atenção! É necessário Configurar o "de para" para ..." +
/// the code + " em Fornecedor Integração ".
QString mensagemDePara(TabelaDePara tabela, const QString &codigo);

/// Translates the supplier's codes into the system's ids.
class Tradutor {
public:
    virtual ~Tradutor() = default;
    /// The id for `codigo` (the text as cut); throws ErroImportacao(mensagemDePara) when the
    /// supplier has no such code.
    virtual Valor traduzir(TabelaDePara tabela, const QString &codigo) = 0;

    Valor DeParaEspecie(const QString &c) { return traduzir(TabelaDePara::Especie, c); }
    Valor DeParaDestino(const QString &c) { return traduzir(TabelaDePara::Destino, c); }
    Valor DeParaTipificacaoCarcaca(const QString &c) { return traduzir(TabelaDePara::TipificacaoCarcaca, c); }
    Valor DeParaQualidade(const QString &c) { return traduzir(TabelaDePara::Qualidade, c); }
    Valor DeParaIdade(const QString &c) { return traduzir(TabelaDePara::Idade, c); }
};

/// The line check of the layout's format: ValidarLinhaCSV or ValidarLinhaBloco.
void validarLinha(const QString &linha, const LeiauteImportacao &leiaute);

/// Loads the layout's defaults into the six defaulted fields of the record.
void carregarPadroes(const LeiauteImportacao &leiaute, TCarcacaPesagem &registro);

/// The field loop: every imported field of the list, in its order, cut from the line and put
/// into the record (translated, or checked against the lot). A failure while a field is
/// handled throws ErroImportacao("Atenção! Campo " + name + " inválido" + CR + its message).
void lerCampos(const QString &linha, const LeiauteImportacao &leiaute, const LoteSelecionado &lote,
               Tradutor &tradutor, TCarcacaPesagem &registro);

/// A non-blank line from check to filled record: validarLinha, carregarPadroes, lerCampos.
void lerLinha(const QString &linha, const LeiauteImportacao &leiaute, const LoteSelecionado &lote,
              Tradutor &tradutor, TCarcacaPesagem &registro);

/// The checks on the lot of a "Data Abate" and a "Lote Abate" text; each throws ErroImportacao
/// (or the conversion's ConvertError) with its message.
void validarDataAbate(const QString &texto, const LoteSelecionado &lote);
void validarLoteAbate(const QString &texto, const LoteSelecionado &lote);

} // namespace pesagem::weighing
