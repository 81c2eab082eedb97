-- Demonstration data of carcass generation and storage addresses, loaded at the end of
-- demo.sql (psql variable estacao as there). demo.sql already holds what the address rules
-- need: carcass ('C') and sequestration ('S') chambers, single and collective addresses, a
-- chamber whose latest opening is released (1, 2) and one whose is not (4), an address blocked
-- with its reason (9). This file adds what lets every open lot of today generate rows out of
-- the box:
--   * the workstation as scale station of company 2 too (company 1's is in demo.sql), so lots
--     9 and 10 generate as well;
--   * address 1301 C01-TRILHO C, collective 40, chamber 1, company 1: room for several runs
--     on lots 1 and 2 (side A and side B may both point at it);
--   * address 1302 F2-C02-TRILHO, collective 40, chamber 2 ('S'), company 2.
-- Keys of this file are 1300-1399.

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

begin;

insert into novra_pcp.parametro_balanca (codigo_empresa, estacao, descricao)
values (2, upper(:'estacao'), 'BALANÇA DE CARCAÇAS - FILIAL');

insert into novra_mat.endereco_almoxarifado
       (id_endereco_almoxarifado, descricao, busca, codigo_almoxarifado, id_camara, tipo_endereco,
        numero_posicoes, alocado, modo_armazenagem, permite_misturar_produtos, ativo, situacao)
values (1301, 'C01-TRILHO C',  'C01TRC', 1, 1, 'C', 40, 0, 'C', 1, 1, 'L'),
       (1302, 'F2-C02-TRILHO', 'F2C2TR', 2, 2, 'C', 40, 0, 'C', 1, 1, 'L');

do $seq$
begin
    perform setval('novra_mat.sq_endereco_almoxarifado',
                   (select max(id_endereco_almoxarifado) from novra_mat.endereco_almoxarifado)::bigint);
end
$seq$;

commit;
