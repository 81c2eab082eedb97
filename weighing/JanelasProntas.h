#pragma once
/// Which child windows of the weighing window are built. A toolbar button whose window is not
/// built yet stays disabled, rather than being clicked and doing nothing; when a window lands,
/// its flag turns true (a one-line change) and the button follows its ordinary rule again.
/// The handlers keep their refusals ("Atenção! Lote não selecionado!") either way.

namespace pesagem::weighing::prontas {

// bGerarCarcacas: carcass generation (TF_CarcacaPesagemGerar).
inline constexpr bool Geracao = true;

// bImportarCarcaca while it offers "&Importar Carcaças": the file import
// (TF_CarcacaPesagemImportarArquivo). Its undo ("&Desfazer Importação") is built.
inline constexpr bool Importacao = true;

// bConfigurarImportacao: the layout editor (TF_CarcacaPesagemConfigurar).
inline constexpr bool Configuracao = true;

// SpeedButton3: closing and reopening the lot ("&Encerrar" / "Li&berar").
inline constexpr bool Encerramento = true;

} // namespace pesagem::weighing::prontas
