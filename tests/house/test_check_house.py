"""The house check counts what it says: a table of file-scope declarations and what each is."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import check_house  # noqa: E402


class CountsWhatItSays(unittest.TestCase):
    def test_a_declaration_is_a_variable_unless_it_is_itself_constant(self):
        cases = [
            ("int count = 0", False),
            ("const int kRows = 25", True),
            ("constexpr int kRows = 25", True),
            ("const TextLine* topLine = nullptr", False),  # a pointer to const is a variable
            ("TextLine* const first = nullptr", True),
            ("const char* const kName = \"x\"", True),
            ("static constexpr std::uint8_t kReport[] = {1, 2}", True),
            ("Queue queue", False),
            ("std::atomic<int> index{0}", False),
        ]
        for declaration, constant in cases:
            with self.subTest(declaration):
                self.assertEqual(check_house.is_constant(declaration), constant)

    def test_variables_and_functions_at_file_scope_are_found_and_only_they(self):
        code = check_house.strip(
            "namespace {\n"
            "struct Model { int cells[4]; int row = 1; };\n"
            "Model model;\n"
            "const Model* shown = nullptr;\n"
            "constexpr int kMost = 3;\n"
            "int Count(int n);\n"
            "int Twice(int n) {\n"
            "    int local = n;\n"
            "    return 2 * local;\n"
            "}\n"
            "}  // namespace\n"
            "std::uint8_t lastKey = 0;\n"
        )
        functions, variables = check_house.scan(code)
        self.assertEqual(variables, ["model", "shown", "lastKey"])
        self.assertEqual(functions, [("Twice", 4)])


if __name__ == "__main__":
    unittest.main()
