"""A Solidity project built end to end: contracts, an interface and a library across files, their
bases, events emitted by functions, calls resolved by the builder, and imports by relative path."""

import json

import pytest

import quarn_py
from conftest import build_fixture

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

SOLIDITY_REPO = {
    "contracts/Vault.sol": """
        // SPDX-License-Identifier: MIT
        pragma solidity ^0.8.20;

        import "./Math.sol";
        import {Ownable} from "@openzeppelin/contracts/access/Ownable.sol";

        interface IVault {
            event Deposited(address indexed from, uint256 amount);
            function deposit(uint256 amount) external;
        }

        /// Holds deposits for its owner.
        contract Vault is IVault, Ownable {
            /// Total of all deposits.
            uint256 public total;
            uint256 public constant LIMIT = 100;

            event Deposited(address indexed from, uint256 amount);

            function deposit(uint256 amount) external {
                total = Math.add(total, amount);
                _check(amount);
                emit Deposited(msg.sender, amount);
            }

            function _check(uint256 amount) internal view {
                require(amount <= LIMIT, "limit");
            }
        }
        """,
    "contracts/Math.sol": """
        pragma solidity ^0.8.20;

        library Math {
            function add(uint256 a, uint256 b) internal pure returns (uint256) {
                return a + b;
            }
        }
        """,
}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    return build_fixture(tmp_path_factory.mktemp("vault"), SOLIDITY_REPO)


def test_declarations_are_located_in_their_files(built):
    _, by_qname, edges = built
    vault = "contracts::Vault"
    expected = {
        f"{vault}::IVault": (KIND["INTERFACE"], 7, 10),
        f"{vault}::IVault::Deposited": (KIND["EVENT_EMITTER"], 8, 8),
        f"{vault}::Vault": (KIND["CLASS"], 13, 29),
        f"{vault}::Vault::total": (KIND["STATE_VAR"], 15, 15),
        f"{vault}::Vault::deposit": (KIND["METHOD"], 20, 24),
        "contracts::Math::Math": (KIND["PACKAGE"], 3, 7),
    }
    for qname, (kind, start, end) in expected.items():
        node = by_qname[qname]
        assert (node["kind"], node["start_line"], node["end_line"]) == (kind, start, end), qname
    # An undocumented constant is no node of its own.
    assert f"{vault}::Vault::LIMIT" not in by_qname
    assert (vault, f"{vault}::Vault", CATEGORY["DEFINES"]) in edges
    assert (f"{vault}::Vault", f"{vault}::Vault::deposit", CATEGORY["DEFINES"]) in edges


def test_bases_events_calls_and_imports(built):
    graph, by_qname, edges = built
    vault = "contracts::Vault"
    # The interface of the same file is implemented; Ownable lives elsewhere and names no node here.
    assert (f"{vault}::Vault", f"{vault}::IVault", CATEGORY["IMPLEMENTS"]) in edges
    assert (f"{vault}::Vault::deposit", f"{vault}::Vault::Deposited", CATEGORY["EVENT_FLOWS"]) in edges
    calls = {(a, b) for a, b, c in edges if c == CATEGORY["CALLS"]}
    assert (f"{vault}::Vault::deposit", f"{vault}::Vault::_check") in calls
    assert (vault, "contracts::Math", CATEGORY["IMPORTS"]) in edges

    cells = dict(graph.node_cells(by_qname[f"{vault}::Vault"]["id"]))
    assert cells[CELL["DOC"]] == "Holds deposits for its owner."
    assert json.loads(cells[CELL["IMPORTS"]]) == ["@openzeppelin/contracts"]
