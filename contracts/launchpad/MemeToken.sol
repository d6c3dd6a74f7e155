// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// @title MemeToken
/// @notice The launchpad's token. Its creation code takes no constructor arguments, so that the address
///         of a new token follows from the token deployer's address and the salt alone (CREATE2 with
///         keccak256(type(MemeToken).creationCode)). The deployer initialises it once, minting the whole
///         supply to the token manager. Transfers are unrestricted; an allowance of type(uint256).max is
///         never decreased.
contract MemeToken {
    string public name;
    string public symbol;
    uint8 public constant decimals = 18;
    uint256 public totalSupply;
    address public immutable deployer;

    mapping(address => uint256) public balanceOf;
    mapping(address => mapping(address => uint256)) public allowance;

    event Transfer(address indexed from, address indexed to, uint256 value);
    event Approval(address indexed owner, address indexed spender, uint256 value);

    constructor() {
        deployer = msg.sender;
    }

    function init(string calldata name_, string calldata symbol_, uint256 supply, address holder) external {
        require(msg.sender == deployer && totalSupply == 0, "MemeToken: already initialised");
        require(supply > 0, "MemeToken: zero supply");
        name = name_;
        symbol = symbol_;
        totalSupply = supply;
        balanceOf[holder] = supply;
        emit Transfer(address(0), holder, supply);
    }

    function approve(address spender, uint256 value) external returns (bool) {
        allowance[msg.sender][spender] = value;
        emit Approval(msg.sender, spender, value);
        return true;
    }

    function transfer(address to, uint256 value) external returns (bool) {
        _transfer(msg.sender, to, value);
        return true;
    }

    function transferFrom(address from, address to, uint256 value) external returns (bool) {
        uint256 allowed = allowance[from][msg.sender];
        if (allowed != type(uint256).max) {
            require(allowed >= value, "MemeToken: allowance too low");
            allowance[from][msg.sender] = allowed - value;
        }
        _transfer(from, to, value);
        return true;
    }

    function _transfer(address from, address to, uint256 value) internal {
        require(balanceOf[from] >= value, "MemeToken: balance too low");
        unchecked {
            balanceOf[from] -= value;
        }
        balanceOf[to] += value;
        emit Transfer(from, to, value);
    }
}

/// @title TokenDeployer
/// @notice Deploys MemeTokens for the token manager by CREATE2: address =
///         keccak256(0xff ‖ this ‖ salt ‖ keccak256(type(MemeToken).creationCode))[12:].
contract TokenDeployer {
    address public immutable manager;

    constructor(address manager_) {
        manager = manager_;
    }

    function tokenCodeHash() public pure returns (bytes32) {
        return keccak256(type(MemeToken).creationCode);
    }

    function predict(bytes32 salt) external view returns (address) {
        return address(uint160(uint256(keccak256(abi.encodePacked(bytes1(0xff), address(this), salt, tokenCodeHash())))));
    }

    function deploy(bytes32 salt, string calldata name, string calldata symbol, uint256 supply)
        external
        returns (address token)
    {
        require(msg.sender == manager, "TokenDeployer: only the manager");
        token = address(new MemeToken{salt: salt}());
        MemeToken(token).init(name, symbol, supply, manager);
    }
}
