// SPDX-License-Identifier: MIT
pragma solidity ^0.8.0;

import "./IERC20.sol";
import {Ownable} from "@openzeppelin/contracts/access/Ownable.sol";

/// @title Orders on chain.
contract Orders is Ownable {
    struct Order { uint256 id; address buyer; }
    event Created(uint256 indexed id);
    mapping(uint256 => Order) private orders;

    /// @notice Places an order.
    function place(uint256 id) external returns (bool) {
        orders[id] = Order(id, msg.sender);
        emit Created(id);
        return true;
    }

    modifier onlyBuyer(uint256 id) { require(orders[id].buyer == msg.sender); _; }
}
