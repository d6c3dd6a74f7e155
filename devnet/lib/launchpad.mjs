// Creation arguments of the launchpad's token manager and their signature, as the launchpad's web
// service hands them out ("createArg" and "signature"); the manager's createToken(code, poolsCode)
// takes them as they are. See contracts/launchpad/TokenManager.sol.
import { AbiCoder, Wallet, getBytes, getCreate2Address, keccak256, dataSlice } from 'ethers';

export const CREATE_ARGS_TYPE =
  'tuple(uint256 tokenId, bytes32 salt, string name, string symbol, uint256 totalSupply, uint256 saleAmount, ' +
  'uint256 raisedAmount, uint256 b0Amount, address quote, uint256 launchTime, uint256 tradingFeeRate, ' +
  'uint256 minTradingFee, address creator)';

const coder = AbiCoder.defaultAbiCoder();

/** abi.encode(CreateArgs) as a 0x-hex text. */
export function encodeCreateArgs(args) {
  return coder.encode([CREATE_ARGS_TYPE], [args]);
}

/** The 32 bytes the signer signs as an EIP-191 personal message. */
export function createDigest(chainId, manager, code) {
  return keccak256(coder.encode(['uint256', 'address', 'bytes32'], [chainId, manager, keccak256(code)]));
}

/** 65-byte signature r ‖ s ‖ v (v = 27 or 28) over the creation arguments, as a 0x-hex text. */
export function signCreateArgs(signerKey, chainId, manager, code) {
  const wallet = new Wallet(signerKey);
  return wallet.signMessageSync(getBytes(createDigest(chainId, manager, code)));
}

/** The salt as a client reads it: the tuple's second word, found through the offset in the first word. */
export function saltOf(code) {
  const offset = Number(BigInt(dataSlice(code, 0, 32)) & 0xffffffffffffffffn);
  return dataSlice(code, offset + 32, offset + 64);
}

/** The address the token deployer will give the token created with `code`. */
export function predictToken(tokenDeployer, tokenCodeHash, code) {
  return getCreate2Address(tokenDeployer, saltOf(code), tokenCodeHash);
}
