-- Demonstration data of the carcass-weighing module. Load after install.sql:
--     psql "CONNINFO" -X -q -v ON_ERROR_STOP=1 -v estacao=WORKSTATION -f database/demo.sql
-- The psql variable estacao is the workstation name that the module reports (its terminal
-- name, upper case); it is registered as the scale station of company 1 (LOCALHOST when the
-- variable is not given). Slaughter dates are today's date of the server (current_date), so
-- the data is "today's slaughter" whenever it is loaded. Loading it twice into the same
-- database fails at once ("demo.sql: the demonstration data is already loaded").
-- Keys are small explicit numbers; every sequence is then set past them.
--
-- Companies
--   1  FRIGORÍFICO BOM GADO LTDA - MATRIZ   informar_animais_mortos 1, utiliza_desclassificacao_banda 1,
--      tara 2.5, perc_desconto_acerto_preco 2 with utiliza_desconto_default_preco 1;
--      scale station for :estacao, linked to the scale simulator at tcp:127.0.0.1:4001;
--      import layout 1 (delimited 'C', head count checked)
--   2  FRIGORÍFICO BOM GADO LTDA - FILIAL   informar_animais_mortos 0, utiliza_desclassificacao_banda 0,
--      tara null (rows get 0), no discount; scale station for :estacao (demo_enderecos.sql);
--      import layout 2 (fixed 'B')
--   Both: dead in transport = destination 3, dead in sequestration = destination 4.
-- Users: OPERADOR (and the account that loaded this file) may work for companies 1 and 2,
--   default company 1, no insert/update/delete restriction. Role password of NOVRA_USER: novra.
-- Configuration: versao_controle_estoque 1, gerar_estoque_abate 'E', ativa_log_auditoria 0.
--
-- Slaughter lots (one purchase order per lot, order key = lot key; date today unless noted)
--  lot co seq  state                         rows            pens (live head)  demonstrates
--   1   1   1  open                          6 (keys 1-6)    10 (+1 dead)      weighing with weights; 4 head left;
--                                                                               row 5 dead in transport (matches the
--                                                                               1 dead at the pens); row 6 origin 'B';
--                                                                               row 2 released to stock entry; row 1
--                                                                               has left its single address 1
--   2   1   2  open                          none            6                 import of samples/lote_2_delimitado.txt
--   3   1   3  closed                        4 (keys 7-10)   4                 reopening ("Li&berar" enabled): prices 1-3,
--                                                                               quarter stock of rows 7 and 9 (destination 2)
--   4   1   4  open, imported                3 (keys 11-13)  3                 undo of an import: import records 1-3,
--                                                                               archived file 1, chamber-opening items
--   5   1   5  no pens                       none            none              refused: no slaughter schedule
--   6   1   6  closed, 1 settlement          2 (keys 14-15)  2                 settlement 1 closed and cancelled:
--                                                                               reopening allowed
--   7   1   7  closed, 2 settlements         2 (keys 16-17)  2                 settlements 2 (closed) and 3 (closed,
--                                                                               cancelled), average 0.5: reopening blocked
--   8   1   8  closed, released to invoicing 2 (keys 18-19)  2                 liberar_pesagem refused; prices 4-5
--   9   2   1  open                          2 (keys 20-21)  5                 company 2 lot with rows; 3 head left
--  10   2   2  open                          none            4                 import of samples/lote_10_posicoes_fixas.txt
--  11   1   1  open, date = yesterday        none            3                 refused for today's date
--
-- Sample scale files (database/samples). Neither carries a slaughter date: both layouts leave
-- "Data Abate" unread (IMPORTAR 0), so the files import on any day. "Lote Abate" is read
-- and must equal the lot's sequence (2 in both files).
--   lote_2_delimitado.txt      layout 1, one line per animal, 6 animals for lot 2 (6 head,
--                              and the layout checks the head count). Expected rows:
--                              seq 1 BOI 254.50; seq 2 NOVILHA aged over 36 months -> VACA;
--                              seq 3 BOI selected ("X") aged 13-24 months -> age class 1;
--                              seq 4 VACA; seq 5 TOURO 428.00; seq 6 BOI over 36 months -> TOURO.
--   lote_10_posicoes_fixas.txt layout 2, one line per half carcass (Peso 1 only), 4 animals
--                              for lot 10 (4 head); destination, typing and quality from the
--                              layout defaults (1, 1, 2), address 13.
--
-- Reference data
--   Species: 1 BOI (M), 2 VACA (F), 3 NOVILHA (F), 4 TOURO (M), each with product 1-4;
--            5 GARROTE inactive; 6 BÚFALO active without product (and without weight classes).
--   Weight classes of species 1-4 for both companies, key (company-1)*100 + species*10 + band:
--            band 1 0.01-100, 2 100.01-200, 3 200.01-300, 4 300.01-400, 5 410.01-600,
--            6 600.01-1500 (no class from 400.01 to 410.00); class 19 is an inactive class of
--            BOI / company 1 covering everything.
--   Qualities 1 PRIMEIRA, 2 SEGUNDA, 3 TERCEIRA. Destinations 1 MERCADO INTERNO,
--            2 EXPORTAÇÃO (gera_quarteio_virtual 1), 3 MORTO EM TRANSPORTE, 4 MORTO EM SEQUESTRO,
--            5 CONDENADO. Typings 1 CONVEXA, 2 SUBCONVEXA, 3 RETILÍNEA. Occurrences 1 CONTUSÃO,
--            2 ABSCESSO, 3 FRATURA.
--   Age classes (id, code, months): (1, 10, 12), (2, 20, 24), (3, 30, 36), (4, 40, 999).
--   Chambers: 1 carcass 'C' cap 40; 2 sequestration 'S' cap 20; 3 offal 'M' (not a carcass
--            chamber); 4 carcass 'C' whose latest opening (yesterday) is not released;
--            5 carcass 'C' inactive. Openings: chamber 1 yesterday (released) and today,
--            chamber 2 yesterday (released), chamber 4 yesterday (not released).
--   Addresses of company 1 (warehouse 1):
--            1 C01-001 single, holds lot 1 row 1 (which has left it)   2 C01-002 single, free
--            3 C01-003 single, allocated      4 C01-TRILHO A collective 10
--            5 C01-TRILHO B collective 10, single product (holds a BOI)
--            6 C02-001 single, chamber 2      7 C02-TRILHO collective 20, chamber 2
--            8 C03-001 chamber of type 'M'    9 C01-005 blocked (latest block: MANUTENÇÃO DO TRILHO)
--           10 C01-PALETE stores pallets     11 C04-001 chamber 4      12 C05-001 inactive chamber
--           15 C01-006 inactive address
--   Addresses of company 2 (warehouse 2): 13 F2-C01-TRILHO collective 30, 14 F2-C01-001 single.
--   demo_enderecos.sql adds 1301 C01-TRILHO C (company 1, chamber 1) and 1302 F2-C02-TRILHO
--            (company 2, chamber 2), both collective 40, for carcass generation.
--   Supplier 1 (integration 1) translates: species M/F/N/T -> 1/2/3/4; destinations 01-04 -> 1-4;
--            typings 10/20/30 -> 1/2/3; qualities A/B/C -> 1/2/3; ages 0/2/4/8 -> 1/2/3/4.
--            Supplier 2 has no integration record.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

\set ON_ERROR_STOP on
set client_min_messages = warning;

\if :{?estacao}
\else
\set estacao LOCALHOST
\endif

begin;

do $guard$
begin
    if exists (select 1 from novra_fis.empresa) then
        raise exception 'demo.sql: the demonstration data is already loaded in the database "%"',
                        current_database();
    end if;
end
$guard$;

------------------------------------------------------------------------------------------
-- Companies, users, configuration
------------------------------------------------------------------------------------------

insert into novra_fis.empresa (codigo_empresa, razao_social) values
    (1, 'FRIGORÍFICO BOM GADO LTDA - MATRIZ'),
    (2, 'FRIGORÍFICO BOM GADO LTDA - FILIAL');

insert into novra.usuario_empresa (usuario, codigo_empresa)
select u.usuario, e.codigo_empresa
  from (select 'OPERADOR' as usuario
        union
        select upper(current_user)) u
 cross join novra_fis.empresa e;

insert into novra.usuario_parametro (usuario, codigo_empresa_padrao, no_insert, no_update, no_delete)
select u.usuario, 1, 0, 0, 0
  from (select 'OPERADOR' as usuario
        union
        select upper(current_user)) u;

insert into novra.senha_papel (papel, senha_hash)
values ('NOVRA_USER', public.crypt('novra', public.gen_salt('bf', 8)));

insert into novra.config_novra (id_config_novra, versao_controle_estoque, gerar_estoque_abate, ativa_log_auditoria)
values (1, 1, 'E', 0);

------------------------------------------------------------------------------------------
-- Entities, products, warehouses, production lines, scale station
------------------------------------------------------------------------------------------

insert into novra_ven.entidade (id_entidade, nome) values
    (1, 'AGROPECUÁRIA BOA VISTA LTDA'),
    (2, 'JOÃO CARLOS DA SILVA'),
    (3, 'FAZENDA SANTA RITA'),
    (4, 'MARIA APARECIDA SOUZA'),
    (5, 'PECUÁRIA RIO VERDE S/A');

insert into novra_ven.produto (sequencial_produto, codigo_produto, descricao) values
    (1, '1001', 'CARCAÇA BOVINA - BOI'),
    (2, '1002', 'CARCAÇA BOVINA - VACA'),
    (3, '1003', 'CARCAÇA BOVINA - NOVILHA'),
    (4, '1004', 'CARCAÇA BOVINA - TOURO');

insert into novra_mat.v_almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) values
    (1, 1, 'CÂMARAS FRIAS - MATRIZ'),
    (2, 2, 'CÂMARAS FRIAS - FILIAL'),
    (3, 1, 'PRODUÇÃO ABATE - MATRIZ'),
    (4, 2, 'PRODUÇÃO ABATE - FILIAL');

insert into novra_pcp.linha_producao (id_linha_producao, descricao, codigo_almoxarifado_producao) values
    (1, 'ABATE BOVINOS - MATRIZ', 3),
    (2, 'ABATE BOVINOS - FILIAL', 4);

-- Company 1's station reads its scale from the simulator (pesagem-balanca --tcp 4001).
insert into novra_pcp.parametro_balanca (codigo_empresa, estacao, descricao, balanca_ligacao, balanca_formato,
                                         balanca_unidade, balanca_capacidade, balanca_peso_minimo,
                                         balanca_leituras_estaveis)
values (1, upper(:'estacao'), 'BALANÇA DE CARCAÇAS - LINHA 1', 'tcp:127.0.0.1:4001', 'CSV', 'kg', 500, 20, 3);

------------------------------------------------------------------------------------------
-- Species, weight classes, qualities, destinations, typings, occurrences, age classes
------------------------------------------------------------------------------------------

insert into novra_pec.especie_gado (id_especie_gado, descricao, ativo, sexo, sequencial_produto) values
    (1, 'BOI',     1, 'M', 1),
    (2, 'VACA',    1, 'F', 2),
    (3, 'NOVILHA', 1, 'F', 3),
    (4, 'TOURO',   1, 'M', 4),
    (5, 'GARROTE', 0, 'M', 1),
    (6, 'BÚFALO',  1, 'M', null);

insert into novra_pec.classificacao_pesagem
       (id_classificacao_pesagem, descricao, id_especie_gado, peso_inicial, peso_final, ativo, codigo_empresa)
select (e.codigo_empresa - 1) * 100 + s.id_especie_gado * 10 + f.faixa,
       s.descricao || ' ' || f.descricao, s.id_especie_gado, f.peso_inicial, f.peso_final, 1, e.codigo_empresa
  from novra_fis.empresa e
 cross join (select id_especie_gado, descricao from novra_pec.especie_gado where id_especie_gado between 1 and 4) s
 cross join (values (1,   0.01,  100.00, 'ATÉ 100 KG'),
                    (2, 100.01,  200.00, '100,01 A 200 KG'),
                    (3, 200.01,  300.00, '200,01 A 300 KG'),
                    (4, 300.01,  400.00, '300,01 A 400 KG'),
                    (5, 410.01,  600.00, '410,01 A 600 KG'),
                    (6, 600.01, 1500.00, 'ACIMA DE 600 KG')) f (faixa, peso_inicial, peso_final, descricao);

insert into novra_pec.classificacao_pesagem
       (id_classificacao_pesagem, descricao, id_especie_gado, peso_inicial, peso_final, ativo, codigo_empresa)
values (19, 'BOI CLASSE INATIVA', 1, 0.01, 1500.00, 0, 1);

insert into novra_pec.qualidade_carcaca (id_qualidade_carcaca, descricao) values
    (1, 'PRIMEIRA'),
    (2, 'SEGUNDA'),
    (3, 'TERCEIRA');

insert into novra_pec.tipificacao_gado (id_tipificacao_gado, descricao, sigla, gera_quarteio_virtual) values
    (1, 'MERCADO INTERNO',     'MI',  0),
    (2, 'EXPORTAÇÃO',          'EXP', 1),
    (3, 'MORTO EM TRANSPORTE', 'MTV', 0),
    (4, 'MORTO EM SEQUESTRO',  'MSQ', 0),
    (5, 'CONDENADO',           'CD',  0);

insert into novra_pec.tipificacao_carcaca (id_tipificacao_carcaca, descricao) values
    (1, 'CONVEXA'),
    (2, 'SUBCONVEXA'),
    (3, 'RETILÍNEA');

insert into novra_pec.ocorrencia_abate (id_ocorrencia_abate, descricao) values
    (1, 'CONTUSÃO'),
    (2, 'ABSCESSO'),
    (3, 'FRATURA');

insert into novra_pec.idade (id_idade, codigo_idade, descricao, meses_fim) values
    (1, 10, 'ATÉ 12 MESES',      12),
    (2, 20, '13 A 24 MESES',     24),
    (3, 30, '25 A 36 MESES',     36),
    (4, 40, 'ACIMA DE 36 MESES', 999);

------------------------------------------------------------------------------------------
-- Cattle-purchase parameters
------------------------------------------------------------------------------------------

insert into novra_pec.parametros
       (codigo_empresa, perc_desconto_acerto_preco, utiliza_desconto_default_preco, informar_animais_mortos,
        utiliza_desclassificacao_banda, tara_pesagem_carcaca, tipificacao_mortos, tipificacao_sequestro,
        codigo_almoxarifado_padrao, codigo_tipo_movimentacao, utiliza_end_class_final)
values (1, 2, 1, 1, 1, 2.5,  3, 4, 1, 1, 0),
       (2, 0, 0, 0, 0, null, 3, 4, 2, 1, 0);

------------------------------------------------------------------------------------------
-- Cold chambers and storage addresses
------------------------------------------------------------------------------------------

insert into novra_mat.camara (id_camara, descricao, tipo_camara, capacidade, ativo, sequencia_armazenagem) values
    (1, 'CÂMARA 01 - CARCAÇAS',   'C',  40, 1, 1),
    (2, 'CÂMARA 02 - SEQUESTRO',  'S',  20, 1, 2),
    (3, 'CÂMARA 03 - MIÚDOS',     'M', 100, 1, 3),
    (4, 'CÂMARA 04 - CARCAÇAS',   'C',  40, 1, 4),
    (5, 'CÂMARA 05 - DESATIVADA', 'C',  40, 0, 5);

insert into novra_mat.endereco_almoxarifado
       (id_endereco_almoxarifado, descricao, busca, codigo_almoxarifado, id_camara, tipo_endereco,
        numero_posicoes, alocado, modo_armazenagem, permite_misturar_produtos, ativo, situacao)
values ( 1, 'C01-001',       'C01001', 1, 1, 'U',  1, 0, 'C',  1,    1, 'L'),
       ( 2, 'C01-002',       'C01002', 1, 1, 'U',  1, 0, 'C',  1,    1, 'L'),
       ( 3, 'C01-003',       'C01003', 1, 1, 'U',  1, 1, 'C',  1,    1, 'L'),
       ( 4, 'C01-TRILHO A',  'C01TRA', 1, 1, 'C', 10, 0, null, null, 1, 'L'),
       ( 5, 'C01-TRILHO B',  'C01TRB', 1, 1, 'C', 10, 0, 'C',  0,    1, 'L'),
       ( 6, 'C02-001',       'C02001', 1, 2, 'U',  1, 0, 'C',  1,    1, 'L'),
       ( 7, 'C02-TRILHO',    'C02TR',  1, 2, 'C', 20, 0, 'C',  1,    1, 'L'),
       ( 8, 'C03-001',       'C03001', 1, 3, 'U',  1, 0, 'C',  1,    1, 'L'),
       ( 9, 'C01-005',       'C01005', 1, 1, 'U',  1, 0, 'C',  1,    1, 'B'),
       (10, 'C01-PALETE',    'C01PLT', 1, 1, 'C', 10, 0, 'P',  1,    1, 'L'),
       (11, 'C04-001',       'C04001', 1, 4, 'U',  1, 0, 'C',  1,    1, 'L'),
       (12, 'C05-001',       'C05001', 1, 5, 'U',  1, 0, 'C',  1,    1, 'L'),
       (13, 'F2-C01-TRILHO', 'F2C1TR', 2, 1, 'C', 30, 0, 'C',  1,    1, 'L'),
       (14, 'F2-C01-001',    'F2C101', 2, 1, 'U',  1, 0, 'C',  1,    1, 'L'),
       (15, 'C01-006',       'C01006', 1, 1, 'U',  1, 0, 'C',  1,    0, 'L');

insert into novra_mat.motivo_bloqueio_endereco (id_motivo_bloqueio_endereco, descricao) values
    (1, 'MANUTENÇÃO DO TRILHO'),
    (2, 'LIMPEZA E HIGIENIZAÇÃO');

insert into novra_mat.historico_bloqueio_endereco
       (id_historico_bloqueio_endereco, id_endereco_almoxarifado, id_motivo_bloqueio_endereco, tipo, data, usuario, observacao)
values (1, 9, 2, 'B', current_date - 10 + time '08:00', 'OPERADOR', 'LIMPEZA PROGRAMADA'),
       (2, 9, 2, 'D', current_date -  9 + time '17:00', 'OPERADOR', 'LIMPEZA CONCLUÍDA'),
       (3, 9, 1, 'B', current_date -  1 + time '14:30', 'OPERADOR', 'TRILHO COM DEFEITO');

insert into novra_pec.historico_abertura_camara (id_historico_abertura_camara, id_camara, data_abate, liberada) values
    (1, 1, current_date - 1, 1),
    (2, 1, current_date,     0),
    (3, 4, current_date - 1, 0),
    (4, 2, current_date - 1, 1);

------------------------------------------------------------------------------------------
-- Supplier of the scale files and its code translations
------------------------------------------------------------------------------------------

insert into novra_mat.fornecedor (codigo_fornecedor, cgc, razao_social) values
    (1, '12.345.678/0001-90', 'BALANÇAS E SISTEMAS DE PESAGEM LTDA'),
    (2, '98.765.432/0001-10', 'FORNECEDOR SEM INTEGRAÇÃO LTDA');

insert into novra_ven.fornecedor_integracao (id_fornecedor_integracao, cnpj, descricao)
values (1, '12.345.678/0001-90', 'BALANÇAS E SISTEMAS DE PESAGEM - ARQUIVO DE ABATE');

insert into novra_pec.especie_gado_integra (id_fornecedor_integracao, id_especie_gado_origem, id_especie_gado) values
    (1, 'M', 1), (1, 'F', 2), (1, 'N', 3), (1, 'T', 4);

insert into novra_pec.tipificacao_gado_integra (id_fornecedor_integracao, id_tipificacao_gado_origem, id_tipificacao_gado) values
    (1, '01', 1), (1, '02', 2), (1, '03', 3), (1, '04', 4);

insert into novra_pec.tipificacao_carcaca_integra (id_fornecedor_integracao, id_tipificacao_carcaca_origem, id_tipificacao_carcaca) values
    (1, 10, 1), (1, 20, 2), (1, 30, 3);

insert into novra_pec.qualidade_carcaca_integra (id_fornecedor_integracao, id_qualidade_carcaca_origem, id_qualidade_carcaca) values
    (1, 'A', 1), (1, 'B', 2), (1, 'C', 3);

insert into novra_pec.idade_integra (id_fornecedor_integracao, id_idade_origem, id_idade) values
    (1, '0', 1), (1, '2', 2), (1, '4', 3), (1, '8', 4);

------------------------------------------------------------------------------------------
-- Import layouts
------------------------------------------------------------------------------------------

insert into novra_pec.importacao_carcaca
       (id_importacao_carcaca, codigo_empresa, formato_arquivo, codigo_fornecedor,
        id_especie_padrao, id_tipificacao_gado_padrao, id_tipificacao_carcaca_padrao, id_qualidade_padrao,
        id_idade_padrao, id_endereco_padrao, validar_quantidade_cabecas,
        idade_meses_abaixo, id_idade,
        femea_meses_acima, id_especie_femea_rec_idade, id_especie_femea,
        macho_meses_acima, id_especie_macho_rec_idade, id_especie_macho)
values (1, 1, 'C', 1, 1, 1, 1, 1, 3, null, 1, 24, 1,   24, 3, 2,       36, 1, 4),
       (2, 2, 'B', 1, 1, 1, 1, 2, 3, 13,   0, null, null, null, null, null, null, null, null);

-- Layout 1: delimited, fields 1-10; the slaughter date (11) is not read.
insert into novra_pec.importacao_carcaca_campos
       (id_importacao_carcaca_campos, id_importacao_carcaca, importar, nome_campo, posicao_csv, posicao_inicial, posicao_final)
values ( 1, 1, 1, 'Sequência Abate',     1, 0, 0),
       ( 2, 1, 1, 'Lote Abate',          2, 0, 0),
       ( 3, 1, 1, 'Gênero',              3, 0, 0),
       ( 4, 1, 1, 'Destino',             4, 0, 0),
       ( 5, 1, 1, 'Tipificação',         5, 0, 0),
       ( 6, 1, 1, 'Qualidade',           6, 0, 0),
       ( 7, 1, 1, 'Idade',               7, 0, 0),
       ( 8, 1, 1, 'Peso 1',              8, 0, 0),
       ( 9, 1, 1, 'Peso 2',              9, 0, 0),
       (10, 1, 1, 'Animal Selecionado', 10, 0, 0),
       (11, 1, 0, 'Data Abate',         11, 0, 0);

-- Layout 2: fixed positions, one line per half carcass of 17 characters
-- (sequence 1-4, lot 5-8, species 9, weight 10-16, age 17); the other fields are not read.
insert into novra_pec.importacao_carcaca_campos
       (id_importacao_carcaca_campos, id_importacao_carcaca, importar, nome_campo, posicao_csv, posicao_inicial, posicao_final)
values (12, 2, 1, 'Sequência Abate',     1,  1,  4),
       (13, 2, 1, 'Lote Abate',          2,  5,  8),
       (14, 2, 1, 'Gênero',              3,  9,  9),
       (15, 2, 1, 'Peso 1',              4, 10, 16),
       (16, 2, 1, 'Idade',               5, 17, 17),
       (17, 2, 0, 'Destino',             6, 18, 19),
       (18, 2, 0, 'Tipificação',         7, 20, 21),
       (19, 2, 0, 'Qualidade',           8, 22, 22),
       (20, 2, 0, 'Peso 2',              9, 23, 29),
       (21, 2, 0, 'Data Abate',         10, 30, 39),
       (22, 2, 0, 'Animal Selecionado', 11, 40, 40);

------------------------------------------------------------------------------------------
-- Purchase orders, receipts, lots, pens, settlements, prices
------------------------------------------------------------------------------------------

insert into novra_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_entidade_proprietario, id_linha_producao, data)
select o.id, o.empresa, (o.id - 1) % 5 + 1, o.empresa, current_date - 7
  from (values (1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 1), (7, 1), (8, 1), (9, 2), (10, 2), (11, 1)) o (id, empresa);

insert into novra_pec.recebimento_gado (id_recebimento_gado, id_ordem_compra_gado, id_entidade_proprietario, data)
select o.id_ordem_compra_gado, o.id_ordem_compra_gado, o.id_entidade_proprietario, current_date - 2
  from novra_pec.ordem_compra_gado o;

insert into novra_pec.item_recebimento_gado (id_item_recebimento_gado, id_recebimento_gado, quantidade) values
    ( 1,  1, 6), ( 2,  1, 5),
    ( 3,  2, 6), ( 4,  3, 4), ( 5,  4, 3), ( 6,  5, 3), ( 7,  6, 2), ( 8,  7, 2),
    ( 9,  8, 2), (10,  9, 5), (11, 10, 4), (12, 11, 3);

insert into novra_pec.lote_abate
       (id_lote_abate, id_ordem_compra_gado, numero_lote, sequencia, data, data_inicio, data_fim,
        data_encerramento, usuario_encerramento, data_liberacao_fat, pesagens_importadas,
        qtde_mortos_viagem, qtde_mortos_sequestro)
values ( 1,  1, 1001, 1, current_date,     current_date + time '06:00', current_date + time '06:40', null, null, null, 0, null, null),
       ( 2,  2, 1002, 2, current_date,     null,                        null,                        null, null, null, 0, null, null),
       ( 3,  3, 1003, 3, current_date,     current_date + time '06:45', current_date + time '07:10',
         current_date + time '07:30', 'OPERADOR', null, 0, 0, 0),
       ( 4,  4, 1004, 4, current_date,     null,                        null,                        null, null, null, 1, null, null),
       ( 5,  5, 1005, 5, current_date,     null,                        null,                        null, null, null, 0, null, null),
       ( 6,  6, 1006, 6, current_date,     current_date + time '07:15', current_date + time '07:25',
         current_date + time '07:40', 'OPERADOR', null, 0, 0, 0),
       ( 7,  7, 1007, 7, current_date,     current_date + time '07:30', current_date + time '07:40',
         current_date + time '07:50', 'OPERADOR', null, 0, 0, 0),
       ( 8,  8, 1008, 8, current_date,     current_date + time '07:45', current_date + time '07:55',
         current_date + time '08:00', 'OPERADOR', current_date + time '08:30', 0, 0, 0),
       ( 9,  9, 2001, 1, current_date,     current_date + time '06:00', current_date + time '06:20', null, null, null, 0, null, null),
       (10, 10, 2002, 2, current_date,     null,                        null,                        null, null, null, 0, null, null),
       (11, 11, 1011, 1, current_date - 1, null,                        null,                        null, null, null, 0, null, null);

-- A closed lot takes no weighing rows: the closed lots are closed once their rows are in.
create temporary table demo_lote_encerrado as
select id_lote_abate, data_encerramento, usuario_encerramento
  from novra_pec.lote_abate
 where data_encerramento is not null;
update novra_pec.lote_abate set data_encerramento = null, usuario_encerramento = null
 where data_encerramento is not null;

insert into novra_pec.lote_abate_curral (id_lote_abate, id_item_recebimento_gado, quantidade, quantidade_morto) values
    ( 1,  1, 6, 0), ( 1,  2, 4, 1),
    ( 2,  3, 6, 0), ( 3,  4, 4, 0), ( 4,  5, 3, 0),
    ( 6,  7, 2, 0), ( 7,  8, 2, 0), ( 8,  9, 2, 0),
    ( 9, 10, 5, 0), (10, 11, 4, 0), (11, 12, 3, 0);

insert into novra_pec.acerto (id_acerto, encerrado, cancelado, data) values
    (1, 1, 1, current_date),
    (2, 1, 0, current_date),
    (3, 1, 1, current_date);

insert into novra_pec.acerto_lote (id_acerto, id_lote_abate) values
    (1, 6),
    (2, 7), (3, 7);

insert into novra_pec.preco_lote_abate (id_preco_lote_abate, id_lote_abate, id_especie_gado, valor_kg, data, usuario) values
    (1, 3, 1, 21.50, current_date + time '07:35', 'OPERADOR'),
    (2, 3, 2, 19.80, current_date + time '07:35', 'OPERADOR'),
    (3, 3, 3, 20.40, current_date + time '07:35', 'OPERADOR'),
    (4, 8, 1, 21.50, current_date + time '08:05', 'OPERADOR'),
    (5, 8, 4, 20.10, current_date + time '08:05', 'OPERADOR');

------------------------------------------------------------------------------------------
-- Weighing rows (the trigger creates slaughter record n for weighing row n)
------------------------------------------------------------------------------------------

-- Lot 1, company 1: the weight classes follow the 2 % discount of company 1.
insert into novra_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
        id_classificacao_pesagem, id_qualidade_carcaca, id_qualidade_carcaca_b, id_tipificacao_gado,
        id_tipificacao_gado_b, id_tipificacao_carcaca, id_endereco_almoxarifado, id_endereco_almoxarifado_b,
        id_ocorrencia_abate, id_idade, origem, modificado, tara, nome_terminal, percentual_desconto_peso,
        liberado_entrada, data_baixa)
values ( 1, 1,  1,  2, 120.00, 118.00, 1, 13, 1, null, 1, null, 1, 1, null, null, null, 'M', 0, 2.5, upper(:'estacao'), 2, 0, current_date - 1 + time '18:00'),
       ( 2, 1,  3,  4, 131.50, 129.70, 1, 13, 1, null, 2,    2, 2, 4,    4, null, null, 'M', 0, 2.5, upper(:'estacao'), 2, 1, null),
       ( 3, 1,  5,  6,  98.20,  97.60, 1, 12, 2, null, 1, null, 1, 5,    5,    1, null, 'M', 0, 2.5, upper(:'estacao'), 2, 0, null),
       ( 4, 1,  7,  8, 105.40, 104.10, 2, 23, 2, null, 1, null, 2, 7,    7, null, null, 'M', 0, 2.5, upper(:'estacao'), 2, 0, null),
       ( 5, 1,  9, 10,  85.00,  84.00, 2, 22, 3, null, 3, null, 3, 6,    6, null, null, 'M', 0, 2.5, upper(:'estacao'), 2, 0, null),
       ( 6, 1, 11, 12, 142.30, 140.90, 4, 43, 1, null, 1, null, 1, 4,    4, null, null, 'B', 0, 2.5, 'BALANCA01',       2, 0, null);

-- Lot 3, closed: rows 7 and 9 go to export (destination 2) and have quarter stock.
insert into novra_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
        id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, id_tipificacao_carcaca,
        id_endereco_almoxarifado, id_endereco_almoxarifado_b, origem, modificado, tara, nome_terminal,
        percentual_desconto_peso, liberado_entrada)
values ( 7, 3, 1, 2, 118.60, 117.20, 1, 13, 1, 2, 1, 4, 4, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       ( 8, 3, 3, 4, 124.00, 122.40, 1, 13, 1, 1, 1, 4, 4, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       ( 9, 3, 5, 6,  99.80,  98.90, 2, 22, 2, 2, 2, 4, 4, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       (10, 3, 7, 8,  88.10,  87.50, 3, 32, 2, 1, 2, 4, 4, 'M', 0, 2.5, upper(:'estacao'), 2, 0);

-- Lot 4, imported: written as the file import writes (side B repeats side A, the empty
-- address as 0, no occurrence, age class kept), from the archived file below.
insert into novra_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
        id_classificacao_pesagem, id_qualidade_carcaca, id_qualidade_carcaca_b, id_tipificacao_gado,
        id_tipificacao_gado_b, id_tipificacao_carcaca, id_endereco_almoxarifado, id_endereco_almoxarifado_b,
        id_ocorrencia_abate, id_idade, origem, modificado, tara, nome_terminal)
values (11, 4, 1, 2, 131.20, 129.80, 1, 13, 1, 1, 1, 1, 1, 0, 0, null, 3, 'M', 0, 2.5, upper(:'estacao')),
       (12, 4, 3, 4, 101.40, 100.60, 2, 23, 2, 2, 1, 1, 2, 0, 0, null, 4, 'M', 0, 2.5, upper(:'estacao')),
       (13, 4, 5, 6, 210.30, 208.70, 4, 45, 1, 1, 2, 2, 1, 0, 0, null, 4, 'M', 0, 2.5, upper(:'estacao'));

insert into novra_pec.carcaca_pesagem_importacao
       (id_carcaca_pesagem_importacao, id_carcaca_pesagem, data_abate, sequencia_abate, id_especie, id_idade, selecionado)
values (1, 11, current_date, 1, 1, 3, ''),
       (2, 12, current_date, 2, 2, 4, ''),
       (3, 13, current_date, 3, 1, 4, '');

insert into novra_pec.lote_abate_arquivo (id_lote_abate_arquivo, id_lote_abate, arquivo)
values (1, 4, E'1;4;M;01;10;A;4;131.20;129.80;\r\n2;4;F;01;20;B;8;101.40;100.60;\r\n3;4;M;02;10;A;8;210.30;208.70;\r\n');

-- Lots 6, 7 and 8, closed.
insert into novra_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
        id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, id_tipificacao_carcaca,
        id_endereco_almoxarifado, id_endereco_almoxarifado_b, origem, modificado, tara, nome_terminal,
        percentual_desconto_peso, liberado_entrada)
values (14, 6, 1, 2, 120.50, 119.30, 1, 13, 1, 1, 1, 7, 7, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       (15, 6, 3, 4,  97.00,  96.20, 2, 22, 2, 1, 2, 7, 7, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       (16, 7, 1, 2, 126.40, 125.10, 1, 13, 1, 1, 1, 7, 7, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       (17, 7, 3, 4,  92.30,  91.70, 3, 32, 2, 1, 2, 7, 7, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       (18, 8, 1, 2, 133.00, 131.60, 1, 13, 1, 1, 1, 7, 7, 'M', 0, 2.5, upper(:'estacao'), 2, 0),
       (19, 8, 3, 4, 230.10, 228.40, 4, 45, 1, 1, 1, 7, 7, 'M', 0, 2.5, upper(:'estacao'), 2, 0);

-- Lot 9, company 2: no discount, no tare.
insert into novra_pec.carcaca_pesagem
       (id_carcaca_pesagem, id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
        id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, id_tipificacao_carcaca,
        id_endereco_almoxarifado, origem, modificado, tara, nome_terminal, percentual_desconto_peso,
        liberado_entrada)
values (20, 9, 1, 2, 125.30, 124.10, 1, 113, 1, 1, 1, 13, 'M', 0, 0, upper(:'estacao'), 0, 0),
       (21, 9, 3, 4,  98.60,  97.40, 2, 122, 1, 1, 1, 13, 'M', 0, 0, upper(:'estacao'), 0, 0);

-- Chamber 1 today: the records of lot 1's rows in chamber 1 and of lot 4's rows.
insert into novra_pec.historico_abertura_camara_item
       (id_historico_abertura_camara_item, id_historico_abertura_camara, id_registro_abate)
select row_number() over (order by r.id_registro_abate), 2, r.id_registro_abate
  from novra_pec.registro_abate r
 where r.id_carcaca_pesagem in (1, 2, 3, 6, 11, 12, 13);

update novra_pec.lote_abate l
   set data_encerramento = d.data_encerramento, usuario_encerramento = d.usuario_encerramento
  from demo_lote_encerrado d
 where d.id_lote_abate = l.id_lote_abate;
drop table demo_lote_encerrado;

-- Quarter stock of the closed lot 3 (destination 2 generates it under setting 'E').
call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(7, 0);
call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(9, 0);

------------------------------------------------------------------------------------------
-- Sequences past the demonstration keys
------------------------------------------------------------------------------------------

\ir sequencias.sql

commit;

\ir demo_enderecos.sql
