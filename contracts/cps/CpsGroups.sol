// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {CpsBase} from "./CpsBase.sol";

/// @notice Batch groups: one owner's wallets, any of which may sell for all of them in one transaction.
///         A wallet joins by sending authorizeBatch with the group key's signature naming it; the key can
///         remove one member (removeBatchMember) or void every membership and unused join signature at
///         once (voidBatchGroup). A join signature is good for one join only: it names the member's join
///         count, which every join and leave raises.
abstract contract CpsGroups is CpsBase {
    /// @notice Joins the batch group whose key is `group`: from then on every other member of that group
    ///         may sell this account's approved tokens in one batch sell with its own. `signature` is the
    ///         group key's EIP-191 signature ("\x19Ethereum Signed Message:\n32" ‖ digest) of
    ///         batchGroupDigest(msg.sender, group). A zero group leaves the current group and needs no
    ///         signature; revoking the token allowance of this contract ends every use of the tokens as well.
    function authorizeBatch(address group, bytes calldata signature) external {
        if (group != address(0)) {
            require(_recover(batchGroupDigest(msg.sender, group), signature) == group, "Cps: bad group signature");
            _memberEpoch[msg.sender] = batchGroupEpoch[group];
        }
        batchJoinNonce[msg.sender]++;
        _batchGroup[msg.sender] = group;
        emit BatchGroupSet(msg.sender, group);
    }

    /// @notice Removes `member` from the caller's group (the caller is the group key); a join signature
    ///         made for it and not yet used is void as well.
    function removeBatchMember(address member) external {
        require(_batchGroup[member] == msg.sender, "Cps: not a member");
        batchJoinNonce[member]++;
        _batchGroup[member] = address(0);
        emit BatchGroupSet(member, address(0));
    }

    /// @notice Ends every membership of the caller's group and voids every join signature the caller made
    ///         before: wallets join again only with a new signature.
    function voidBatchGroup() external {
        uint256 epoch = ++batchGroupEpoch[msg.sender];
        emit BatchGroupVoided(msg.sender, epoch);
    }

    /// @notice What the group key signs to admit `member` now, bound to this contract, this chain, the
    ///         group's epoch and the member's join count: keccak256(abi.encode(keccak256("Dravolk batch
    ///         group"), chainid, this contract, member, batchGroupEpoch[group], batchJoinNonce[member])).
    function batchGroupDigest(address member, address group) public view returns (bytes32) {
        return keccak256(
            abi.encode(
                keccak256("Dravolk batch group"), block.chainid, address(this), member, batchGroupEpoch[group], batchJoinNonce[member]
            )
        );
    }

    /// @notice The batch group of each wallet, in order (zero: none, or voided by its key).
    function queryBatchGroups(address[] calldata wallets) external view returns (address[] memory groups) {
        groups = new address[](wallets.length);
        for (uint256 i = 0; i < wallets.length; i++) {
            groups[i] = _groupOf(wallets[i]);
        }
    }

    /// @dev The signer of an EIP-191 signature (r ‖ s ‖ v, v 27/28 or 0/1) of a 32-byte digest;
    ///      zero for a malformed or unrecoverable signature.
    function _recover(bytes32 digest, bytes calldata sig) private pure returns (address) {
        if (sig.length != 65) return address(0);
        bytes32 r = bytes32(sig[0:32]);
        bytes32 s = bytes32(sig[32:64]);
        uint8 v = uint8(sig[64]);
        if (v < 27) v += 27;
        bytes32 h = keccak256(abi.encodePacked("\x19Ethereum Signed Message:\n32", digest));
        return ecrecover(h, v, r, s);
    }
}
