-- Tables and sequences of the enterprise system that the weighing module reaches.
--
-- Kinds: every key, code, count, weight and 0/1 flag is numeric; every date is a
-- timestamp (the slaughter date is stored at midnight); one-letter codes and texts are
-- varchar; the archived scale file is text. Every table has a primary key. Surrogate keys
-- have a sequence sq_<table> in the table's schema, used as the column default; the module
-- itself always draws the keys of carcaca_pesagem, carcaca_pesagem_importacao and
-- lote_abate_arquivo from their sequences before it inserts.
--
-- Foreign keys. A relation is declared only where every write of the weighing module keeps
-- it. Left out on purpose:
--   * carcaca_pesagem: quality (A and B), destination (A and B), carcass typing, age class
--     and the two storage addresses. The file import binds every number it holds, so an
--     empty address (never read from the file, often without a layout default) is written
--     as 0, and a layout default stored as 0 reaches quality, destination, typing and age
--     class the same way; the import also copies side A into side B. Generation inserts
--     the destination and quality codes the operator typed without looking them up. The
--     weighing list joins quality and destination as inner joins, so such rows are simply
--     not listed. The occurrence code: generation keeps a code that its check refused in
--     the edit and inserts it as it is.
--   * registro_abate: the copies of quality, destinations, species and addresses
--     (generation writes what the operator typed).
--   * carcaca_pesagem_importacao: species and age class (an empty value is written as 0).
--   * importacao_carcaca: every default and the supplier (the layout editor accepts any
--     code, 0 included, and stores it).
--   * parametros: the two dead-animal destinations (0 means "not configured").
-- Kept with ON DELETE CASCADE: the import records and the quarter stock of a weighing row
-- (the undo of an import deletes the weighing rows directly; a row is deleted even when the
-- reversal of its quartering failed). The slaughter record of a weighing row is removed by
-- the trigger of triggers.sql before the row itself.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

------------------------------------------------------------------------------------------
-- Companies, entities, products
------------------------------------------------------------------------------------------

create table novra_fis.empresa (
    codigo_empresa numeric not null,
    razao_social   varchar(100) not null,
    logotipo       bytea,
    constraint pk_empresa primary key (codigo_empresa)
);

create sequence novra_ven.sq_entidade;
create table novra_ven.entidade (
    id_entidade numeric not null default nextval('novra_ven.sq_entidade'),
    nome        varchar(100) not null,
    constraint pk_entidade primary key (id_entidade)
);

create sequence novra_ven.sq_produto;
create table novra_ven.produto (
    sequencial_produto numeric not null default nextval('novra_ven.sq_produto'),
    codigo_produto     varchar(20) not null,
    descricao          varchar(100) not null,
    constraint pk_produto primary key (sequencial_produto)
);

------------------------------------------------------------------------------------------
-- Warehouses, cold chambers, storage addresses, suppliers
------------------------------------------------------------------------------------------

-- A view in the enterprise system; a plain table here.
create table novra_mat.v_almoxarifado (
    codigo_almoxarifado numeric not null,
    codigo_empresa      numeric not null,
    descricao           varchar(100),
    constraint pk_v_almoxarifado primary key (codigo_almoxarifado),
    constraint fk_v_almoxarifado_empresa foreign key (codigo_empresa)
        references novra_fis.empresa (codigo_empresa)
);

create sequence novra_mat.sq_camara;
create table novra_mat.camara (
    id_camara             numeric not null default nextval('novra_mat.sq_camara'),
    descricao             varchar(100) not null,
    tipo_camara           varchar(1),            -- 'C' carcass, 'S' carcass sequestration, others
    capacidade            numeric,               -- slaughter records per slaughter date
    ativo                 numeric default 1,
    sequencia_armazenagem numeric,
    constraint pk_camara primary key (id_camara)
);

create sequence novra_mat.sq_endereco_almoxarifado;
create table novra_mat.endereco_almoxarifado (
    id_endereco_almoxarifado  numeric not null default nextval('novra_mat.sq_endereco_almoxarifado'),
    descricao                 varchar(100) not null,
    busca                     varchar(30),
    codigo_almoxarifado       numeric,
    id_camara                 numeric,
    tipo_endereco             varchar(1),        -- 'U' single, 'C' collective
    numero_posicoes           numeric,
    alocado                   numeric default 0,
    modo_armazenagem          varchar(1),        -- null read as 'C' (pieces); other values: pallets
    permite_misturar_produtos numeric,           -- null read as 1
    ativo                     numeric default 1,
    situacao                  varchar(1),        -- 'B' blocked
    constraint pk_endereco_almoxarifado primary key (id_endereco_almoxarifado),
    constraint fk_endereco_almoxarifado_camara foreign key (id_camara)
        references novra_mat.camara (id_camara),
    constraint fk_endereco_almoxarifado_almoxarifado foreign key (codigo_almoxarifado)
        references novra_mat.v_almoxarifado (codigo_almoxarifado)
);

create sequence novra_mat.sq_motivo_bloqueio_endereco;
create table novra_mat.motivo_bloqueio_endereco (
    id_motivo_bloqueio_endereco numeric not null default nextval('novra_mat.sq_motivo_bloqueio_endereco'),
    descricao                   varchar(100) not null,
    constraint pk_motivo_bloqueio_endereco primary key (id_motivo_bloqueio_endereco)
);

create sequence novra_mat.sq_historico_bloqueio_endereco;
create table novra_mat.historico_bloqueio_endereco (
    id_historico_bloqueio_endereco numeric not null default nextval('novra_mat.sq_historico_bloqueio_endereco'),
    id_endereco_almoxarifado       numeric not null,
    id_motivo_bloqueio_endereco    numeric,
    tipo                           varchar(1),   -- 'B' block, 'D' release
    data                           timestamp,
    usuario                        varchar(60),
    observacao                     varchar(400),
    constraint pk_historico_bloqueio_endereco primary key (id_historico_bloqueio_endereco),
    constraint fk_historico_bloqueio_endereco_endereco foreign key (id_endereco_almoxarifado)
        references novra_mat.endereco_almoxarifado (id_endereco_almoxarifado),
    constraint fk_historico_bloqueio_endereco_motivo foreign key (id_motivo_bloqueio_endereco)
        references novra_mat.motivo_bloqueio_endereco (id_motivo_bloqueio_endereco)
);
-- The latest block of an address.
create index ix_historico_bloqueio_endereco_endereco
    on novra_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, data);

create table novra_mat.fornecedor (
    codigo_fornecedor numeric not null,
    cgc               varchar(20),               -- tax number; matches fornecedor_integracao.cnpj
    razao_social      varchar(100) not null,
    constraint pk_fornecedor primary key (codigo_fornecedor)
);

------------------------------------------------------------------------------------------
-- Supplier integration (translation of the scale files' codes)
------------------------------------------------------------------------------------------

create sequence novra_ven.sq_fornecedor_integracao;
create table novra_ven.fornecedor_integracao (
    id_fornecedor_integracao numeric not null default nextval('novra_ven.sq_fornecedor_integracao'),
    cnpj                     varchar(20) not null,
    descricao                varchar(100),
    constraint pk_fornecedor_integracao primary key (id_fornecedor_integracao)
);

------------------------------------------------------------------------------------------
-- Production lines and scale stations
------------------------------------------------------------------------------------------

create sequence novra_pcp.sq_linha_producao;
create table novra_pcp.linha_producao (
    id_linha_producao            numeric not null default nextval('novra_pcp.sq_linha_producao'),
    descricao                    varchar(100),
    codigo_almoxarifado_producao numeric,
    constraint pk_linha_producao primary key (id_linha_producao)
);

-- One row per company and workstation registered as a scale station. The balanca_ columns
-- are the station's link to its scale indicator (database/README.md, "A station's scale link");
-- all null: no link, the weights are typed. upgrade_balanca.sql adds them to older databases.
create table novra_pcp.parametro_balanca (
    codigo_empresa             numeric not null,
    estacao                    varchar(60) not null,  -- workstation name, upper case
    descricao                  varchar(100),
    balanca_ligacao            varchar(200),          -- serial device (/dev/ttyUSB0) or tcp:HOST:PORT
    balanca_baud               numeric(7),            -- serial only; null: 9600
    balanca_bits_dados         numeric(1),            -- serial only; null: 8
    balanca_paridade           char(1),               -- serial only: N, E or O; null: N
    balanca_bits_parada        numeric(1),            -- serial only: 1 or 2; null: 1
    balanca_formato            varchar(10),           -- CSV, STX, STX-CS or REGEX; null: CSV
    balanca_padrao             varchar(400),          -- REGEX: the pattern with its named groups
    balanca_unidade            varchar(5),            -- the unit the weights are taken in; null: kg
    balanca_capacidade         numeric(12,3),         -- heaviest reading taken, in that unit
    balanca_peso_minimo        numeric(12,3),         -- lightest reading taken, in that unit
    balanca_leituras_estaveis  numeric(3),            -- equal stable readings that settle; null: 3
    balanca_tempo_assentamento numeric(6),            -- ms those readings must last; null: 0
    balanca_retorno            varchar(10),           -- between captures: ZERO, DIFERENCA, NENHUM; null: ZERO
    balanca_zona_zero          numeric(12,3),         -- below it the hook is empty; null: the minimum weight
    balanca_diferenca_minima   numeric(12,3),         -- DIFERENCA: least change from the last captured
    balanca_liquido            numeric(1),            -- 1: net readings taken; null or 0: gross only
    constraint pk_parametro_balanca primary key (codigo_empresa, estacao),
    constraint fk_parametro_balanca_empresa foreign key (codigo_empresa)
        references novra_fis.empresa (codigo_empresa),
    constraint ck_parametro_balanca_serial check (
        (balanca_baud is null or balanca_baud > 0)
        and (balanca_bits_dados is null or balanca_bits_dados between 5 and 8)
        and (balanca_paridade is null or balanca_paridade in ('N', 'E', 'O'))
        and (balanca_bits_parada is null or balanca_bits_parada in (1, 2))),
    constraint ck_parametro_balanca_formato check (
        balanca_formato is null or balanca_formato in ('CSV', 'STX', 'STX-CS', 'REGEX')),
    constraint ck_parametro_balanca_padrao check (
        balanca_formato is distinct from 'REGEX' or balanca_padrao is not null),
    constraint ck_parametro_balanca_pesos check (
        (balanca_peso_minimo is null or balanca_peso_minimo >= 0)
        and (balanca_capacidade is null or balanca_capacidade > coalesce(balanca_peso_minimo, 0))),
    constraint ck_parametro_balanca_leituras check (
        balanca_leituras_estaveis is null or balanca_leituras_estaveis between 1 and 100),
    constraint ck_parametro_balanca_assentamento check (
        balanca_tempo_assentamento is null or balanca_tempo_assentamento >= 0),
    constraint ck_parametro_balanca_retorno check (
        (balanca_retorno is null or balanca_retorno in ('ZERO', 'DIFERENCA', 'NENHUM'))
        and (balanca_retorno is distinct from 'DIFERENCA' or balanca_diferenca_minima is not null)
        and (balanca_diferenca_minima is null or balanca_diferenca_minima > 0)),
    constraint ck_parametro_balanca_zona check (
        balanca_zona_zero is null
        or (balanca_zona_zero > 0 and balanca_zona_zero <= coalesce(balanca_peso_minimo, balanca_zona_zero))),
    constraint ck_parametro_balanca_liquido check (
        balanca_liquido is null or balanca_liquido in (0, 1))
);

------------------------------------------------------------------------------------------
-- Reference tables of the weighing work
------------------------------------------------------------------------------------------

create table novra_pec.especie_gado (
    id_especie_gado    numeric not null,
    descricao          varchar(100) not null,
    ativo              numeric default 1,
    sexo               varchar(1),               -- 'F', 'M'
    sequencial_produto numeric,
    constraint pk_especie_gado primary key (id_especie_gado),
    constraint fk_especie_gado_produto foreign key (sequencial_produto)
        references novra_ven.produto (sequencial_produto)
);

create sequence novra_pec.sq_classificacao_pesagem;
create table novra_pec.classificacao_pesagem (
    id_classificacao_pesagem numeric not null default nextval('novra_pec.sq_classificacao_pesagem'),
    descricao                varchar(100) not null,
    id_especie_gado          numeric not null,
    peso_inicial             numeric not null,
    peso_final               numeric not null,
    ativo                    numeric default 1,
    codigo_empresa           numeric not null,
    constraint pk_classificacao_pesagem primary key (id_classificacao_pesagem),
    constraint fk_classificacao_pesagem_especie foreign key (id_especie_gado)
        references novra_pec.especie_gado (id_especie_gado),
    constraint fk_classificacao_pesagem_empresa foreign key (codigo_empresa)
        references novra_fis.empresa (codigo_empresa)
);
create index ix_classificacao_pesagem_busca
    on novra_pec.classificacao_pesagem (id_especie_gado, codigo_empresa, peso_inicial);

create table novra_pec.qualidade_carcaca (
    id_qualidade_carcaca numeric not null,
    descricao            varchar(100) not null,
    constraint pk_qualidade_carcaca primary key (id_qualidade_carcaca)
);

create table novra_pec.tipificacao_gado (
    id_tipificacao_gado   numeric not null,
    descricao             varchar(100) not null,
    sigla                 varchar(10),
    gera_quarteio_virtual numeric default 0,
    constraint pk_tipificacao_gado primary key (id_tipificacao_gado)
);

create table novra_pec.tipificacao_carcaca (
    id_tipificacao_carcaca numeric not null,
    descricao              varchar(100) not null,
    constraint pk_tipificacao_carcaca primary key (id_tipificacao_carcaca)
);

create table novra_pec.ocorrencia_abate (
    id_ocorrencia_abate numeric not null,
    descricao           varchar(100) not null,
    constraint pk_ocorrencia_abate primary key (id_ocorrencia_abate)
);

create table novra_pec.idade (
    id_idade     numeric not null,
    codigo_idade numeric not null,
    descricao    varchar(100) not null,
    meses_fim    numeric,                        -- upper bound of the class in months
    constraint pk_idade primary key (id_idade),
    constraint uk_idade_codigo unique (codigo_idade)
);

------------------------------------------------------------------------------------------
-- Translation of a supplier's codes, one table per kind of code
------------------------------------------------------------------------------------------

create table novra_pec.especie_gado_integra (
    id_fornecedor_integracao numeric not null,
    id_especie_gado_origem   varchar(20) not null,   -- the supplier's code, compared as text
    id_especie_gado          numeric not null,
    constraint pk_especie_gado_integra primary key (id_fornecedor_integracao, id_especie_gado_origem),
    constraint fk_especie_gado_integra_fornecedor foreign key (id_fornecedor_integracao)
        references novra_ven.fornecedor_integracao (id_fornecedor_integracao),
    constraint fk_especie_gado_integra_especie foreign key (id_especie_gado)
        references novra_pec.especie_gado (id_especie_gado)
);

create table novra_pec.tipificacao_gado_integra (
    id_fornecedor_integracao   numeric not null,
    id_tipificacao_gado_origem varchar(20) not null,
    id_tipificacao_gado        numeric not null,
    constraint pk_tipificacao_gado_integra primary key (id_fornecedor_integracao, id_tipificacao_gado_origem),
    constraint fk_tipificacao_gado_integra_fornecedor foreign key (id_fornecedor_integracao)
        references novra_ven.fornecedor_integracao (id_fornecedor_integracao),
    constraint fk_tipificacao_gado_integra_tipificacao foreign key (id_tipificacao_gado)
        references novra_pec.tipificacao_gado (id_tipificacao_gado)
);

-- The import converts the carcass-typing code to a number before it looks it up.
create table novra_pec.tipificacao_carcaca_integra (
    id_fornecedor_integracao      numeric not null,
    id_tipificacao_carcaca_origem numeric not null,
    id_tipificacao_carcaca        numeric not null,
    constraint pk_tipificacao_carcaca_integra primary key (id_fornecedor_integracao, id_tipificacao_carcaca_origem),
    constraint fk_tipificacao_carcaca_integra_fornecedor foreign key (id_fornecedor_integracao)
        references novra_ven.fornecedor_integracao (id_fornecedor_integracao),
    constraint fk_tipificacao_carcaca_integra_tipificacao foreign key (id_tipificacao_carcaca)
        references novra_pec.tipificacao_carcaca (id_tipificacao_carcaca)
);

create table novra_pec.qualidade_carcaca_integra (
    id_fornecedor_integracao    numeric not null,
    id_qualidade_carcaca_origem varchar(20) not null,
    id_qualidade_carcaca        numeric not null,
    constraint pk_qualidade_carcaca_integra primary key (id_fornecedor_integracao, id_qualidade_carcaca_origem),
    constraint fk_qualidade_carcaca_integra_fornecedor foreign key (id_fornecedor_integracao)
        references novra_ven.fornecedor_integracao (id_fornecedor_integracao),
    constraint fk_qualidade_carcaca_integra_qualidade foreign key (id_qualidade_carcaca)
        references novra_pec.qualidade_carcaca (id_qualidade_carcaca)
);

create table novra_pec.idade_integra (
    id_fornecedor_integracao numeric not null,
    id_idade_origem          varchar(20) not null,
    id_idade                 numeric not null,
    constraint pk_idade_integra primary key (id_fornecedor_integracao, id_idade_origem),
    constraint fk_idade_integra_fornecedor foreign key (id_fornecedor_integracao)
        references novra_ven.fornecedor_integracao (id_fornecedor_integracao),
    constraint fk_idade_integra_idade foreign key (id_idade)
        references novra_pec.idade (id_idade)
);

------------------------------------------------------------------------------------------
-- Cattle-purchase parameters, one row per company
------------------------------------------------------------------------------------------

create table novra_pec.parametros (
    codigo_empresa                 numeric not null,
    perc_desconto_acerto_preco     numeric,
    utiliza_desconto_default_preco numeric,
    informar_animais_mortos        numeric,      -- null read as 0
    utiliza_desclassificacao_banda numeric,
    tara_pesagem_carcaca           numeric,      -- null read as 0
    tipificacao_mortos             numeric,      -- destination of animals dead in transport
    tipificacao_sequestro          numeric,      -- destination of animals dead in sequestration
    codigo_almoxarifado_padrao     numeric,
    codigo_tipo_movimentacao       numeric,
    utiliza_end_class_final        numeric,
    constraint pk_parametros primary key (codigo_empresa),
    constraint fk_parametros_empresa foreign key (codigo_empresa)
        references novra_fis.empresa (codigo_empresa)
);

------------------------------------------------------------------------------------------
-- Purchase order, receipt, lot, pens, settlements
------------------------------------------------------------------------------------------

create sequence novra_pec.sq_ordem_compra_gado;
create table novra_pec.ordem_compra_gado (
    id_ordem_compra_gado     numeric not null default nextval('novra_pec.sq_ordem_compra_gado'),
    codigo_empresa           numeric not null,
    id_entidade_proprietario numeric not null,
    id_linha_producao        numeric,
    data                     timestamp,
    constraint pk_ordem_compra_gado primary key (id_ordem_compra_gado),
    constraint fk_ordem_compra_gado_empresa foreign key (codigo_empresa)
        references novra_fis.empresa (codigo_empresa),
    constraint fk_ordem_compra_gado_parametros foreign key (codigo_empresa)
        references novra_pec.parametros (codigo_empresa),
    constraint fk_ordem_compra_gado_proprietario foreign key (id_entidade_proprietario)
        references novra_ven.entidade (id_entidade),
    constraint fk_ordem_compra_gado_linha foreign key (id_linha_producao)
        references novra_pcp.linha_producao (id_linha_producao)
);

create sequence novra_pec.sq_recebimento_gado;
create table novra_pec.recebimento_gado (
    id_recebimento_gado      numeric not null default nextval('novra_pec.sq_recebimento_gado'),
    id_ordem_compra_gado     numeric not null,
    id_entidade_proprietario numeric not null,
    data                     timestamp,
    constraint pk_recebimento_gado primary key (id_recebimento_gado),
    constraint fk_recebimento_gado_ordem foreign key (id_ordem_compra_gado)
        references novra_pec.ordem_compra_gado (id_ordem_compra_gado),
    constraint fk_recebimento_gado_proprietario foreign key (id_entidade_proprietario)
        references novra_ven.entidade (id_entidade)
);

create sequence novra_pec.sq_item_recebimento_gado;
create table novra_pec.item_recebimento_gado (
    id_item_recebimento_gado numeric not null default nextval('novra_pec.sq_item_recebimento_gado'),
    id_recebimento_gado      numeric not null,
    quantidade               numeric,
    constraint pk_item_recebimento_gado primary key (id_item_recebimento_gado),
    constraint fk_item_recebimento_gado_recebimento foreign key (id_recebimento_gado)
        references novra_pec.recebimento_gado (id_recebimento_gado)
);

create sequence novra_pec.sq_lote_abate;
create table novra_pec.lote_abate (
    id_lote_abate         numeric not null default nextval('novra_pec.sq_lote_abate'),
    id_ordem_compra_gado  numeric not null,
    numero_lote           numeric,
    sequencia             numeric,
    data                  timestamp,             -- slaughter date, at midnight
    data_inicio           timestamp,
    data_fim              timestamp,
    data_encerramento     timestamp,             -- null while the weighing is open
    usuario_encerramento  varchar(60),
    data_liberacao_fat    timestamp,
    pesagens_importadas   numeric default 0,
    qtde_mortos_viagem    numeric,
    qtde_mortos_sequestro numeric,
    constraint pk_lote_abate primary key (id_lote_abate),
    constraint fk_lote_abate_ordem foreign key (id_ordem_compra_gado)
        references novra_pec.ordem_compra_gado (id_ordem_compra_gado)
);
create index ix_lote_abate_data on novra_pec.lote_abate (data);

create table novra_pec.lote_abate_curral (
    id_lote_abate            numeric not null,
    id_item_recebimento_gado numeric not null,
    quantidade               numeric,            -- live head placed in the lot
    quantidade_morto         numeric,            -- dead head counted at the pen
    constraint pk_lote_abate_curral primary key (id_lote_abate, id_item_recebimento_gado),
    constraint fk_lote_abate_curral_lote foreign key (id_lote_abate)
        references novra_pec.lote_abate (id_lote_abate),
    constraint fk_lote_abate_curral_item foreign key (id_item_recebimento_gado)
        references novra_pec.item_recebimento_gado (id_item_recebimento_gado)
);

create sequence novra_pec.sq_acerto;
create table novra_pec.acerto (
    id_acerto numeric not null default nextval('novra_pec.sq_acerto'),
    encerrado numeric default 0,
    cancelado numeric default 0,
    data      timestamp,
    constraint pk_acerto primary key (id_acerto)
);

create table novra_pec.acerto_lote (
    id_acerto     numeric not null,
    id_lote_abate numeric not null,
    constraint pk_acerto_lote primary key (id_acerto, id_lote_abate),
    constraint fk_acerto_lote_acerto foreign key (id_acerto)
        references novra_pec.acerto (id_acerto),
    constraint fk_acerto_lote_lote foreign key (id_lote_abate)
        references novra_pec.lote_abate (id_lote_abate)
);
create index ix_acerto_lote_lote on novra_pec.acerto_lote (id_lote_abate);

-- Prices of a lot; removed when the lot's weighing is reopened.
create sequence novra_pec.sq_preco_lote_abate;
create table novra_pec.preco_lote_abate (
    id_preco_lote_abate      numeric not null default nextval('novra_pec.sq_preco_lote_abate'),
    id_lote_abate            numeric not null,
    id_especie_gado          numeric,
    id_classificacao_pesagem numeric,
    valor_kg                 numeric,
    data                     timestamp,
    usuario                  varchar(60),
    constraint pk_preco_lote_abate primary key (id_preco_lote_abate),
    constraint fk_preco_lote_abate_lote foreign key (id_lote_abate)
        references novra_pec.lote_abate (id_lote_abate)
);
create index ix_preco_lote_abate_lote on novra_pec.preco_lote_abate (id_lote_abate);

------------------------------------------------------------------------------------------
-- Weighing rows and slaughter records
------------------------------------------------------------------------------------------

create sequence novra_pec.sq_carcaca_pesagem;
create table novra_pec.carcaca_pesagem (
    id_carcaca_pesagem         numeric not null default nextval('novra_pec.sq_carcaca_pesagem'),
    id_lote_abate              numeric not null,
    carcaca1                   numeric,
    carcaca2                   numeric,
    peso1                      numeric,
    peso2                      numeric,
    id_especie_gado            numeric,
    id_classificacao_pesagem   numeric,
    id_qualidade_carcaca       numeric,
    id_qualidade_carcaca_b     numeric,
    id_tipificacao_gado        numeric,
    id_tipificacao_gado_b      numeric,
    id_tipificacao_carcaca     numeric,
    id_endereco_almoxarifado   numeric,
    id_endereco_almoxarifado_b numeric,
    id_ocorrencia_abate        numeric,
    id_idade                   numeric,
    origem                     varchar(1),       -- 'M' for every row the module inserts
    modificado                 numeric default 0,
    tara                       numeric,
    nome_terminal              varchar(60),
    percentual_desconto_peso   numeric,
    liberado_entrada           numeric default 0,
    data_baixa                 timestamp,
    -- Where each stored weight came from: 'D' typed, 'C' captured from the scale indicator,
    -- 'I' imported from the scale file, 'G' generated. Kept by the database: a weight changed
    -- by an update is 'C' only when the weighing record of a capture with that weight was
    -- written in the same transaction (triggers.sql); null for weights stored before the
    -- origin was kept.
    origem_peso1               varchar(1) default 'D',
    origem_peso2               varchar(1) default 'D',
    -- The weighing record (registro_peso.sql) that each stored weight came with, when it came
    -- with one; kept by the same trigger.
    registro_peso1             numeric,
    registro_peso2             numeric,
    constraint pk_carcaca_pesagem primary key (id_carcaca_pesagem),
    -- One number per half carcass in a lot: a number of side A, and one of side B, each at most
    -- once per lot (rows without a number apart). Generation and import number on from the
    -- lot's highest number under the lot's lock.
    constraint uk_carcaca_pesagem_carcaca1 unique (id_lote_abate, carcaca1),
    constraint uk_carcaca_pesagem_carcaca2 unique (id_lote_abate, carcaca2),
    constraint ck_carcaca_pesagem_origem_peso check (
        (origem_peso1 is null or origem_peso1 in ('D', 'C', 'I', 'G'))
        and (origem_peso2 is null or origem_peso2 in ('D', 'C', 'I', 'G'))),
    constraint fk_carcaca_pesagem_lote foreign key (id_lote_abate)
        references novra_pec.lote_abate (id_lote_abate),
    constraint fk_carcaca_pesagem_especie foreign key (id_especie_gado)
        references novra_pec.especie_gado (id_especie_gado),
    constraint fk_carcaca_pesagem_classificacao foreign key (id_classificacao_pesagem)
        references novra_pec.classificacao_pesagem (id_classificacao_pesagem)
)
-- A tenth of each page is kept free, so that a weight corrected or a row renumbered writes its
-- new version on the same page, without touching the indexes (a HOT update; an address changed
-- stays on its page too, but its indexes get the new address). Without it, once a server holds
-- a year of rows whose pages the vacuum left with room for one row each, every such update
-- moves the row to another page and adds an entry to each of the table's six indexes.
with (fillfactor = 90);
create index ix_carcaca_pesagem_lote on novra_pec.carcaca_pesagem (id_lote_abate);
-- The rows at an address, side A from the first index, side B from the second (the count that a
-- refusal of the single-product rule names; the address rules read the kept occupancy of
-- ocupacao_endereco.sql).
create index ix_carcaca_pesagem_endereco on novra_pec.carcaca_pesagem (id_endereco_almoxarifado);
create index ix_carcaca_pesagem_endereco_b_a
    on novra_pec.carcaca_pesagem (id_endereco_almoxarifado_b, id_endereco_almoxarifado);
-- The single-product rule looks only at the carcasses still stored at an address.
create index ix_carcaca_pesagem_estocada
    on novra_pec.carcaca_pesagem (id_endereco_almoxarifado) where data_baixa is null;
create index ix_carcaca_pesagem_estocada_b
    on novra_pec.carcaca_pesagem (id_endereco_almoxarifado_b) where data_baixa is null;

-- Created and removed with its weighing row by the triggers of triggers.sql.
create sequence novra_pec.sq_registro_abate;
create table novra_pec.registro_abate (
    id_registro_abate          numeric not null default nextval('novra_pec.sq_registro_abate'),
    id_carcaca_pesagem         numeric not null,
    id_lote_abate              numeric not null,
    data_abate                 timestamp,
    sequencia_abate            numeric,
    id_endereco_almoxarifado   numeric,
    id_endereco_almoxarifado_b numeric,
    id_qualidade               numeric,
    id_tipificacao             numeric,
    id_tipificacao_b           numeric,
    id_especie                 numeric,
    data_pesagem_banda_a       timestamp,
    data_pesagem_banda_b       timestamp,
    constraint pk_registro_abate primary key (id_registro_abate),
    constraint uk_registro_abate_carcaca unique (id_carcaca_pesagem),
    constraint fk_registro_abate_carcaca foreign key (id_carcaca_pesagem)
        references novra_pec.carcaca_pesagem (id_carcaca_pesagem),
    constraint fk_registro_abate_lote foreign key (id_lote_abate)
        references novra_pec.lote_abate (id_lote_abate)
)
-- Each record is updated just after its weighing row creates it (generation, import): room kept
-- on its page for that update, as for the weighing rows.
with (fillfactor = 90);
create index ix_registro_abate_lote on novra_pec.registro_abate (id_lote_abate);
create index ix_registro_abate_data on novra_pec.registro_abate (data_abate);

create sequence novra_pec.sq_historico_abertura_camara;
create table novra_pec.historico_abertura_camara (
    id_historico_abertura_camara numeric not null default nextval('novra_pec.sq_historico_abertura_camara'),
    id_camara                    numeric not null,
    data_abate                   timestamp not null,
    liberada                     numeric default 0,   -- 1 once released after that slaughter date
    constraint pk_historico_abertura_camara primary key (id_historico_abertura_camara),
    constraint fk_historico_abertura_camara_camara foreign key (id_camara)
        references novra_mat.camara (id_camara)
);
-- The latest opening of a chamber on another date than the slaughter's.
create index ix_historico_abertura_camara_camara
    on novra_pec.historico_abertura_camara (id_camara, data_abate);

create sequence novra_pec.sq_historico_abertura_camara_item;
create table novra_pec.historico_abertura_camara_item (
    id_historico_abertura_camara_item numeric not null default nextval('novra_pec.sq_historico_abertura_camara_item'),
    id_historico_abertura_camara      numeric,
    id_registro_abate                 numeric not null,
    constraint pk_historico_abertura_camara_item primary key (id_historico_abertura_camara_item),
    constraint fk_historico_abertura_camara_item_historico foreign key (id_historico_abertura_camara)
        references novra_pec.historico_abertura_camara (id_historico_abertura_camara),
    constraint fk_historico_abertura_camara_item_registro foreign key (id_registro_abate)
        references novra_pec.registro_abate (id_registro_abate)
);
create index ix_historico_abertura_camara_item_registro
    on novra_pec.historico_abertura_camara_item (id_registro_abate);

------------------------------------------------------------------------------------------
-- Import layouts, import records, archived files
------------------------------------------------------------------------------------------

create sequence novra_pec.sq_importacao_carcaca;
create table novra_pec.importacao_carcaca (
    id_importacao_carcaca         numeric not null default nextval('novra_pec.sq_importacao_carcaca'),
    codigo_empresa                numeric not null,
    formato_arquivo               varchar(1),    -- 'B' fixed positions, 'C' delimited by ';'
    codigo_fornecedor             numeric,
    id_especie_padrao             numeric,
    id_tipificacao_gado_padrao    numeric,
    id_tipificacao_carcaca_padrao numeric,
    id_qualidade_padrao           numeric,
    id_idade_padrao               numeric,
    id_endereco_padrao            numeric,
    validar_quantidade_cabecas    numeric default 0,
    idade_meses_abaixo            numeric,
    id_idade                      numeric,
    femea_meses_acima             numeric,
    id_especie_femea_rec_idade    numeric,
    id_especie_femea              numeric,
    macho_meses_acima             numeric,
    id_especie_macho_rec_idade    numeric,
    id_especie_macho              numeric,
    constraint pk_importacao_carcaca primary key (id_importacao_carcaca),
    constraint fk_importacao_carcaca_empresa foreign key (codigo_empresa)
        references novra_fis.empresa (codigo_empresa)
);

create sequence novra_pec.sq_importacao_carcaca_campos;
create table novra_pec.importacao_carcaca_campos (
    id_importacao_carcaca_campos numeric not null default nextval('novra_pec.sq_importacao_carcaca_campos'),
    id_importacao_carcaca        numeric not null,
    importar                     numeric default 0,
    nome_campo                   varchar(60) not null,
    posicao_csv                  numeric,
    posicao_inicial              numeric,
    posicao_final                numeric,
    constraint pk_importacao_carcaca_campos primary key (id_importacao_carcaca_campos),
    constraint fk_importacao_carcaca_campos_layout foreign key (id_importacao_carcaca)
        references novra_pec.importacao_carcaca (id_importacao_carcaca)
);

create sequence novra_pec.sq_carcaca_pesagem_importacao;
create table novra_pec.carcaca_pesagem_importacao (
    id_carcaca_pesagem_importacao numeric not null default nextval('novra_pec.sq_carcaca_pesagem_importacao'),
    id_carcaca_pesagem            numeric not null,
    data_abate                    timestamp,
    sequencia_abate               numeric,
    id_especie                    numeric,       -- species before the species rule
    id_idade                      numeric,       -- age class before the age rule
    selecionado                   varchar(1),
    constraint pk_carcaca_pesagem_importacao primary key (id_carcaca_pesagem_importacao),
    constraint fk_carcaca_pesagem_importacao_carcaca foreign key (id_carcaca_pesagem)
        references novra_pec.carcaca_pesagem (id_carcaca_pesagem) on delete cascade
);
create index ix_carcaca_pesagem_importacao_carcaca
    on novra_pec.carcaca_pesagem_importacao (id_carcaca_pesagem);

create sequence novra_pec.sq_lote_abate_arquivo;
create table novra_pec.lote_abate_arquivo (
    id_lote_abate_arquivo numeric not null default nextval('novra_pec.sq_lote_abate_arquivo'),
    id_lote_abate         numeric not null,
    arquivo               text,                  -- the whole scale file, lines ended by CR LF
    constraint pk_lote_abate_arquivo primary key (id_lote_abate_arquivo),
    constraint fk_lote_abate_arquivo_lote foreign key (id_lote_abate)
        references novra_pec.lote_abate (id_lote_abate)
);
create index ix_lote_abate_arquivo_lote on novra_pec.lote_abate_arquivo (id_lote_abate);

------------------------------------------------------------------------------------------
-- Quarter stock (virtual quartering of closed weighings)
------------------------------------------------------------------------------------------

create sequence novra_pcp.sq_estoque_quarteio;
create table novra_pcp.estoque_quarteio (
    id_estoque_quarteio      numeric not null default nextval('novra_pcp.sq_estoque_quarteio'),
    id_carcaca_pesagem       numeric not null,
    id_lote_abate            numeric not null,
    banda                    varchar(1) not null,    -- 'A', 'B'
    quarto                   varchar(1) not null,    -- 'D' forequarter, 'T' hindquarter
    peso                     numeric not null,
    id_especie_gado          numeric,
    id_endereco_almoxarifado numeric,
    data                     timestamp,
    usuario                  varchar(60),
    constraint pk_estoque_quarteio primary key (id_estoque_quarteio),
    constraint uk_estoque_quarteio_peca unique (id_carcaca_pesagem, banda, quarto),
    constraint fk_estoque_quarteio_carcaca foreign key (id_carcaca_pesagem)
        references novra_pec.carcaca_pesagem (id_carcaca_pesagem) on delete cascade
);

------------------------------------------------------------------------------------------
-- System-wide configuration, audit log, users
------------------------------------------------------------------------------------------

-- A single row, read column by column.
create table novra.config_novra (
    id_config_novra         numeric not null default 1,
    versao_controle_estoque numeric,             -- 1 all rows listed, 2 only rows of origin 'M'
    gerar_estoque_abate     varchar(1),          -- 'P' or 'E'
    ativa_log_auditoria     numeric,             -- 0 writes the audit log
    constraint pk_config_novra primary key (id_config_novra),
    constraint ck_config_novra_uma_linha check (id_config_novra = 1)
);

create sequence novra.sq_log_novra;
-- The audit log. usuario and data are what the writer said; usuario_sessao (the login of the
-- session that wrote the row) and data_servidor (the server's clock) are set by a trigger
-- (triggers.sql), whatever the insert says. The key is the sequence's: the module's roles may
-- not give one (grants.sql).
create table novra.log_novra (
    id_log_novra   numeric not null default nextval('novra.sq_log_novra'),
    usuario        varchar(60),
    data           timestamp,
    form           varchar(100),
    action         varchar(30),
    observacao     text,
    usuario_sessao varchar(63),
    data_servidor  timestamptz,
    constraint pk_log_novra primary key (id_log_novra)
);

-- Companies a database user may work for (user names compared in upper case).
create table novra.usuario_empresa (
    usuario        varchar(60) not null,
    codigo_empresa numeric not null,
    constraint pk_usuario_empresa primary key (usuario, codigo_empresa),
    constraint ck_usuario_empresa_maiusculas check (usuario = upper(usuario)),
    constraint fk_usuario_empresa_empresa foreign key (codigo_empresa)
        references novra_fis.empresa (codigo_empresa)
);

-- Per-user settings: the default company of a session that never chose one, and the
-- insert/update/delete restrictions (1 forbids). A user without a row has no restriction
-- and no default company.
create table novra.usuario_parametro (
    usuario               varchar(60) not null,
    codigo_empresa_padrao numeric,
    no_insert             numeric not null default 0,
    no_update             numeric not null default 0,
    no_delete             numeric not null default 0,
    constraint pk_usuario_parametro primary key (usuario),
    constraint ck_usuario_parametro_maiusculas check (usuario = upper(usuario))
);

-- Password hashes of the roles that a session may take with a password
-- (novra.set_role_novra_user). Granted to nobody; read only by a SECURITY DEFINER check.
create table novra.senha_papel (
    papel      varchar(60) not null,
    senha_hash text not null,                -- crypt(password, gen_salt('bf', 8)): salted Blowfish
    constraint pk_senha_papel primary key (papel),
    constraint ck_senha_papel_bf check (senha_hash like '$2_$%')
);

-- Wrong role passwords per database session (backend pid and start time). Granted to nobody;
-- written by novra.senha_papel_confere, which refuses a session after too many.
create table novra.senha_papel_falha (
    sessao_pid    integer not null,
    sessao_inicio timestamptz not null,
    falhas        integer not null default 0,
    constraint pk_senha_papel_falha primary key (sessao_pid, sessao_inicio)
);

------------------------------------------------------------------------------------------
-- Accounting inconsistencies
------------------------------------------------------------------------------------------

-- What the error dialog lists; filled by grava_inconsistencia, emptied by the module.
create sequence novra_fis.sq_inconsistencia_contabilizacao;
create table novra_fis.inconsistencia_contabilizacao (
    id_inconsistencia_contabilizacao numeric not null default nextval('novra_fis.sq_inconsistencia_contabilizacao'),
    codigo_empresa                   numeric,
    data                             timestamp,
    chave                            varchar(100),
    especie                          varchar(60),
    documento                        varchar(60),
    descricao_erro                   text,
    constraint pk_inconsistencia_contabilizacao primary key (id_inconsistencia_contabilizacao)
);

-- Inconsistencies found by the accounting routines and not yet reported; copied into
-- inconsistencia_contabilizacao by grava_inconsistencia, emptied by zera_inconsistencia.
create sequence novra_fis.sq_inconsistencia_pendente;
create table novra_fis.inconsistencia_pendente (
    id_inconsistencia_pendente numeric not null default nextval('novra_fis.sq_inconsistencia_pendente'),
    codigo_empresa             numeric,
    data                       timestamp,
    chave                      varchar(100),
    especie                    varchar(60),
    documento                  varchar(60),
    descricao_erro             text,
    constraint pk_inconsistencia_pendente primary key (id_inconsistencia_pendente)
);

------------------------------------------------------------------------------------------
-- The one-row table of "select ... from dual"
------------------------------------------------------------------------------------------

create table public.dual (
    dummy varchar(1) not null default 'X',
    constraint pk_dual primary key (dummy),
    constraint ck_dual_x check (dummy = 'X')
);
insert into public.dual (dummy) values ('X');
