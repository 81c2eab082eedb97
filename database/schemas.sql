-- The schemas of the enterprise system.
--
-- novra      system-wide configuration, audit log, users and permissions, session handover
-- novra_pec  cattle purchase, slaughter and weighing
-- novra_mat  warehouses, cold chambers, storage addresses, suppliers
-- novra_ven  business entities, sales products, supplier integration
-- novra_fis  companies, accounting inconsistencies
-- novra_pcp  scale stations, production lines, quartering

-- Read as UTF-8, with standard string literals, whatever the server's or database's defaults.
set client_encoding = 'UTF8';
set standard_conforming_strings = on;

create schema novra;
create schema novra_pec;
create schema novra_mat;
create schema novra_ven;
create schema novra_fis;
create schema novra_pcp;

comment on schema novra is 'System-wide configuration, audit log, users and permissions, session handover';
comment on schema novra_pec is 'Cattle purchase, slaughter and weighing';
comment on schema novra_mat is 'Warehouses, cold chambers, storage addresses, suppliers';
comment on schema novra_ven is 'Business entities, sales products, supplier integration';
comment on schema novra_fis is 'Companies, accounting inconsistencies';
comment on schema novra_pcp is 'Scale stations, production lines, quartering';

-- pgcrypto: the role password is stored salted and slow (crypt with Blowfish, gen_salt('bf')).
-- It ships with the server package; a database that has it already keeps its own.
create extension if not exists pgcrypto with schema public;
