#pragma once
namespace pesagem::test {
/// Name of the template database holding install.sql and demo.sql, which every test clones.
inline constexpr const char *kTemplateDatabase = "pesagem_template";
} // namespace pesagem::test
